// The palette engine's gradient and merge written out step by step, one 16-bit product, division and
// remainder per channel and entry, with no shortcut. The engine's own code is checked against it, and
// the benchmark measures against it.
#pragma once

#include "core/PAL.h"
#include "core/wrap.h"

namespace glimmora::reference {

// The gradient band of colour col with half-width w into layer entries 0..253 (colour fields only).
inline void genpal(PAL* dst, PAL col, u8 w) {
  const u8 top = lo8(2 * w - 1);
  for (u8 l = 0; l < w; l = lo8(l + 1)) {
    const u8 r = lo8(div16(mul16(col.red, l), w));
    const u8 g = lo8(div16(mul16(col.green, l), w));
    const u8 b = lo8(div16(mul16(col.blue, l), w));
    dst[l].red = r;
    dst[l].green = g;
    dst[l].blue = b;
    dst[lo8(top - l)].red = r;
    dst[lo8(top - l)].green = g;
    dst[lo8(top - l)].blue = b;
  }
  if (top < 253) {
    for (int n = top + 1; n <= 253; ++n) {
      dst[n].red = 0;
      dst[n].green = 0;
      dst[n].blue = 0;
    }
  }
}

// The colour blended from `from` toward `to` at position step of max_cnt.
inline PAL blend(PAL from, PAL to, u8 step, u8 max_cnt) {
  const auto channel = [&](u8 a, u8 b) {
    const i16 d = sub16(a, b);
    return lo8(a - div16(mul16(d, step), max_cnt));
  };
  return PAL{channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue),
             from.spare};
}

// The four layers read through their offsets, summed and clamped into entries 1..254; entry 0 black,
// entry 255 grey. Offsets are not advanced here.
inline void merge(PAL* dst, PAL* const lay[4], const u8 ofs[4]) {
  dst[0].red = dst[0].green = dst[0].blue = 0;
  for (int n = 1; n <= 254; ++n) {
    i16 s[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const PAL& e = lay[k][mod16(add16(n - 1, ofs[k]), 254)];
      s[0] = add16(s[0], e.red);
      s[1] = add16(s[1], e.green);
      s[2] = add16(s[2], e.blue);
    }
    dst[n].red = lo8(s[0] < 63 ? s[0] : 63);
    dst[n].green = lo8(s[1] < 63 ? s[1] : 63);
    dst[n].blue = lo8(s[2] < 63 ? s[2] : 63);
  }
  dst[255].red = dst[255].green = dst[255].blue = 11;
}

}  // namespace glimmora::reference
