// The palette engine: gradient layers, their merge with drifting offsets, colour transitions, fades.
#pragma once

#include "core/PAL.h"
#include "core/wrap.h"

namespace glimmora {

extern const PAL coltable[11];

// Drift state of the four layers.
extern u8 strobe_ofs[4];
extern u8 strobe_cnt[4];
extern u8 strobe_del[4];
extern u8 strobe_dir[4];

// Colour transition state of the four layers.
extern PAL col_from[4];
extern PAL col_to[4];

void genpal(PAL* dst, PAL col);
void newpal(PAL* dst, PAL from, PAL to, u8 step);
void merge4pal(PAL* dst, PAL* lay0, PAL* lay1, PAL* lay2, PAL* lay3);
void strobe(u8* ofs, u8* cnt, u8* dir, u8* del);
void pal_rot(u8 step);
void fade_pal(PAL* pal, u8 amount);
void fade_out(u8 step, i16 speed);
void fade_in(u8 step, i16 speed);

void reset_palette();

}  // namespace glimmora
