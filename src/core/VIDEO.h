// Mode X display: two pages in unchained 320x200x256, pixel writes, page switching, palette upload
// and the vertical-retrace wait.
#pragma once

#include "core/PAL.h"
#include "core/wrap.h"
#include "platform/dos.h"

namespace glimmora {

extern dos::VideoPointer vga;

// Mode state, 0 until set320x200x256_X sets it.
extern i16 screenHeight;
extern i16 bytesPerLine;
extern u16 activeStart;
// Drawing page and visible page.
extern u8 activePage;
extern u8 visiblePage;

void Vopen(i16 unused);
void Vclose();
void Vputpixel(i16 x, i16 y, i16 colour);
i16 Vgetmaxx();
i16 Vgetmaxy();
void Vswitch();

void set320x200x256_X();
void setActiveStart(u16 start);
void setVisibleStart(u16 start);
void setActivePage(i16 page);
void setVisiblePage(i16 page);
void putPixel_X(i16 x, i16 y, u8 colour);

void Vsetpal(const PAL* palette);
void waitvrt();

void reset_video();

}  // namespace glimmora
