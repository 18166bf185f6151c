/*
 * Drives a VGA in Mode X through the port and memory calls of dos::. set320x200x256_X has to come
 * first, because it sets the bytesPerLine and screenHeight from which the page starts are worked
 * out. Drawing adds activeStart to its addresses, while the visible start goes to the CRTC, so one
 * page can be drawn while the other is shown, and Vswitch exchanges the two.
 */
#include "core/VIDEO.h"

namespace glimmora {

dos::VideoPointer vga = dos::video_segment_a000;

i16 screenHeight = 0;
i16 bytesPerLine = 0;
u16 activeStart = 0;
u8 activePage = 0;
u8 visiblePage = 1;

namespace {
constexpr u16 SC_INDEX = 0x3C4;
constexpr u16 SC_DATA = 0x3C5;
constexpr u16 CRTC_INDEX = 0x3D4;
constexpr u16 CRTC_DATA = 0x3D5;
constexpr u16 INPUT_STATUS_1 = 0x3DA;
constexpr u16 DAC_WRITE_INDEX = 0x3C8;
constexpr u16 DAC_DATA = 0x3C9;
constexpr u8 MAP_MASK = 0x02;
constexpr u8 VRETRACE = 0x08;
}  // namespace

void set320x200x256_X() {
  dos::int10_set_mode(0x13);
  dos::outpw(SC_INDEX, 0x0604);    // memory mode: chain-4 off, odd/even off, extended memory on
  dos::outpw(CRTC_INDEX, 0xE317);  // mode control: byte addressing
  dos::outpw(CRTC_INDEX, 0x0014);  // underline location: doubleword addressing off
  dos::outpw(SC_INDEX, 0x0F02);    // map mask: all four planes
  dos::fmemset(vga + 1, 0, 65535);
  vga[0] = 0;
  screenHeight = 200;
  bytesPerLine = 320 / 4;
  activeStart = 0;
}

void setActiveStart(u16 start) {
  activeStart = start;
}

void setVisibleStart(u16 start) {
  dos::outpw(CRTC_INDEX, 0x000C);
  dos::outpw(CRTC_DATA, static_cast<u16>(start >> 8));
  dos::outpw(CRTC_INDEX, 0x000D);
  dos::outpw(CRTC_DATA, static_cast<u16>(start & 0xFF));
}

void setActivePage(i16 page) {
  // Page 1 starts at 1 * 80 * 200 = 16000, counted in addresses that each hold four pixels, one
  // per plane.
  setActiveStart(lo16u(mul16(mul16(page, bytesPerLine), screenHeight)));
}

void setVisiblePage(i16 page) {
  setVisibleStart(lo16u(mul16(mul16(page, bytesPerLine), screenHeight)));
}

void putPixel_X(i16 x, i16 y, u8 colour) {
  // For x = 5, y = 2 the mask is 1 << 1, which selects plane 1, and the address is 5 / 4 + 80 * 2
  // = 161 plus activeStart.
  dos::outp(SC_INDEX, MAP_MASK);
  dos::outp(SC_DATA, lo8(1 << (x & 3)));
  const u16 address = lo16u(div16(x, 4) + mul16(bytesPerLine, y) + activeStart);
  vga[address] = colour;
}

void Vopen(i16 /*unused*/) {
  set320x200x256_X();
  setActivePage(0);
  setVisiblePage(0);
}

void Vclose() {
  dos::int10_set_mode(0x03);
}

void Vputpixel(i16 x, i16 y, i16 colour) {
  putPixel_X(x, y, lo8(colour));
}

i16 Vgetmaxx() {
  return 319;
}

i16 Vgetmaxy() {
  return 199;
}

void Vswitch() {
  const u8 t = activePage;
  activePage = visiblePage;
  visiblePage = t;
  setActivePage(activePage);
  setVisiblePage(visiblePage);
}

void waitvrt() {
  // Lets a retrace already under way end first, so that the return comes at the start of a new
  // one.
  while (dos::inp(INPUT_STATUS_1) & VRETRACE) {
  }
  while (!(dos::inp(INPUT_STATUS_1) & VRETRACE)) {
  }
}

void Vsetpal(const PAL* palette) {
  waitvrt();
  // The DAC moves on to the next entry by itself after three bytes.
  dos::outp(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < 256; ++i) {
    dos::outp(DAC_DATA, palette[i].red);
    dos::outp(DAC_DATA, palette[i].green);
    dos::outp(DAC_DATA, palette[i].blue);
  }
}

void reset_video() {
  vga = dos::video_segment_a000;
  screenHeight = 0;
  bytesPerLine = 0;
  activeStart = 0;
  activePage = 0;
  visiblePage = 1;
}

}  // namespace glimmora
