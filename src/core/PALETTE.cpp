#include "core/PALETTE.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/GLIMMORA.h"
#include "core/VIDEO.h"
#include "platform/dos.h"

namespace glimmora {

const PAL coltable[11] = {
    {0, 0, 0, 0},    // black
    {63, 0, 0, 0},   // red
    {63, 32, 0, 0},  // orange
    {63, 63, 0, 0},  // yellow
    {0, 63, 32, 0},  // spring green
    {0, 63, 63, 0},  // cyan
    {0, 32, 63, 0},  // azure
    {0, 0, 63, 0},   // blue
    {32, 0, 63, 0},  // violet
    {63, 0, 63, 0},  // magenta
    {63, 0, 32, 0},  // rose
};

u8 strobe_ofs[4] = {0, 0, 0, 0};
u8 strobe_cnt[4] = {0, 0, 0, 0};
u8 strobe_del[4] = {0, 0, 0, 0};
u8 strobe_dir[4] = {0, 0, 0, 0};

PAL col_from[4] = {};
PAL col_to[4] = {};

namespace {

// Entries 0..253 of a layer form its ring; 254 and 255 are never read.
constexpr unsigned kRing = 254;

// One channel of a gradient step: the quotient of channel * l / w, kept as a running quotient and
// remainder so that a band costs one division per channel instead of one per entry. Exact for
// non-negative products below 2^15, which holds for every channel when 1 <= w <= 127.
struct Ramp {
  unsigned value = 0;  // channel * l / w
  unsigned rest = 0;   // channel * l mod w
  unsigned whole;      // channel / w
  unsigned part;       // channel mod w

  Ramp(u8 channel, unsigned width) : whole(channel / width), part(channel % width) {}
  void next(unsigned width) {
    value += whole;
    rest += part;
    if (rest >= width) {
      rest -= width;
      ++value;
    }
  }
};

// The gradient as written: one 16-bit product and truncating division per channel and entry, the
// mirror index kept in 8 bits. Used for half-widths outside 1..127, where the products may wrap.
void genpal_literal(PAL* dst, PAL col, u8 top) {
  const i16 width = w;
  for (u8 l = 0; l < w; l = lo8(l + 1)) {
    const u8 r = lo8(div16(mul16(col.red, l), width));
    const u8 g = lo8(div16(mul16(col.green, l), width));
    const u8 b = lo8(div16(mul16(col.blue, l), width));
    PAL& rise = dst[l];
    PAL& fall = dst[lo8(top - l)];
    rise.red = r;
    rise.green = g;
    rise.blue = b;
    fall.red = r;
    fall.green = g;
    fall.blue = b;
  }
}

// Darkening of one channel.
constexpr u8 darken(u8 channel, u8 amount) {
  return channel >= amount ? lo8(channel - amount) : u8{0};
}

// min(a + b + c + d, 63) of four layer channels.
constexpr u8 clamp_sum(unsigned a, unsigned b, unsigned c, unsigned d) {
  const unsigned s = a + b + c + d;
  return static_cast<u8>(s < 63 ? s : 63);
}

// Entries 1..254 of the merge, one entry after the other: valid for any layers, including layers
// that share storage with dst.
void merge_entries(PAL* dst, const PAL* const lay[4], const u8 ofs[4]) {
  // The ring position of entry n in layer k is (n - 1 + o_k) mod 254: counted along instead of
  // divided out, starting from o_k mod 254.
  unsigned i0 = ofs[0] % kRing, i1 = ofs[1] % kRing, i2 = ofs[2] % kRing, i3 = ofs[3] % kRing;
  for (unsigned n = 1; n <= kRing; ++n) {
    const PAL a = lay[0][i0];
    const PAL b = lay[1][i1];
    const PAL c = lay[2][i2];
    const PAL d = lay[3][i3];
    PAL& out = dst[n];
    out.red = clamp_sum(a.red, b.red, c.red, d.red);
    out.green = clamp_sum(a.green, b.green, c.green, d.green);
    out.blue = clamp_sum(a.blue, b.blue, c.blue, d.blue);
    if (++i0 == kRing) i0 = 0;
    if (++i1 == kRing) i1 = 0;
    if (++i2 == kRing) i2 = 0;
    if (++i3 == kRing) i3 = 0;
  }
}

// A PAL as one 32-bit word, channels in its bytes.
constexpr u32 word(const PAL& p) {
  return std::bit_cast<u32>(p);
}
inline u32 load(const PAL* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bytes of a word that hold the colour channels, and in each of them the bits above 63.
constexpr u32 kColourBytes = word(PAL{0xFF, 0xFF, 0xFF, 0});
constexpr u32 kHighBits = word(PAL{0xC0, 0xC0, 0xC0, 0});

bool overlaps(const PAL* a, std::size_t na, const PAL* b, std::size_t nb) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + nb * sizeof(PAL) && pb < pa + na * sizeof(PAL);
}

// len entries of the merge where every layer is read contiguously. Each channel is at most 63, so the
// four channels of an entry add up in their own bytes without carries (at most 252), and a byte is
// above 63 exactly when one of its top two bits is set.
void merge_run(PAL* __restrict out, const PAL* __restrict a, const PAL* __restrict b, const PAL* __restrict c,
               const PAL* __restrict d, unsigned len) {
  for (unsigned j = 0; j < len; ++j) {
    const u32 s = load(a + j) + load(b + j) + load(c + j) + load(d + j);
    const u32 over = ((s | (s >> 1)) >> 6) & 0x01010101u;  // 1 in each byte above 63
    const u32 clamped = (s & ~(over * 0xFFu)) | (over * 0x3Fu);
    const u32 merged = (clamped & kColourBytes) | (load(out + j) & ~kColourBytes);
    std::memcpy(out + j, &merged, sizeof merged);
  }
}

// The merge in whole words, when no layer channel exceeds 63 and dst shares no storage with a layer
// (the case of every merge the engine makes). Returns false, having written nothing, otherwise.
bool merge_fast(PAL* dst, const PAL* const lay[4], const u8 ofs[4]) {
  u32 any = 0;
  for (int k = 0; k < 4; ++k) {
    if (overlaps(dst, 256, lay[k], kRing)) return false;
    for (unsigned i = 0; i < kRing; ++i) any |= load(lay[k] + i);
  }
  if (any & kHighBits) return false;
  unsigned idx[4] = {ofs[0] % kRing, ofs[1] % kRing, ofs[2] % kRing, ofs[3] % kRing};
  // Entries 1..254 fall into at most five runs, split where a layer's position wraps to 0.
  for (unsigned n = 1; n <= kRing;) {
    unsigned len = kRing + 1 - n;
    for (unsigned i : idx) len = std::min(len, kRing - i);
    merge_run(dst + n, lay[0] + idx[0], lay[1] + idx[1], lay[2] + idx[2], lay[3] + idx[3], len);
    n += len;
    for (unsigned& i : idx) i = (i + len) % kRing;
  }
  return true;
}

// The four layer palettes and the merged palette of one call, all black to start with: the word-wide
// merge reads the spare bytes along with the channels, and a half-width of 0 draws no band at all and
// leaves the layers as they were.
struct Work {
  PAL layer[4][256] = {};
  PAL merged[256] = {};
};

void build_layers(Work& work, u8 step) {
  for (int k = 0; k < 4; ++k) newpal(work.layer[k], col_from[k], col_to[k], step);
}

void merge(Work& work) {
  merge4pal(work.merged, work.layer[0], work.layer[1], work.layer[2], work.layer[3]);
}

}  // namespace

void genpal(PAL* dst, PAL col) {
  const u8 top = lo8(2 * w - 1);
  if (w >= 1 && w <= 127) {
    // Every product channel * l is below 255 * 127 < 2^15 and non-negative, so the running
    // quotients equal the truncated 16-bit divisions.
    const unsigned width = w;
    Ramp r(col.red, width), g(col.green, width), b(col.blue, width);
    for (unsigned l = 0; l < width; ++l) {
      PAL& rise = dst[l];
      PAL& fall = dst[top - l];
      rise.red = fall.red = static_cast<u8>(r.value);
      rise.green = fall.green = static_cast<u8>(g.value);
      rise.blue = fall.blue = static_cast<u8>(b.value);
      r.next(width);
      g.next(width);
      b.next(width);
    }
  } else {
    genpal_literal(dst, col, top);
  }
  if (top < 253) {
    for (unsigned n = top + 1u; n <= 253; ++n) {
      dst[n].red = 0;
      dst[n].green = 0;
      dst[n].blue = 0;
    }
  }
}

void newpal(PAL* dst, PAL from, PAL to, u8 step) {
  const i16 steps = max_cnt;
  const auto blend = [&](u8 a, u8 b) {
    const i16 d = sub16(a, b);
    const i16 q = div16(mul16(d, step), steps);
    return lo8(a - q);
  };
  PAL col = from;
  col.red = blend(from.red, to.red);
  col.green = blend(from.green, to.green);
  col.blue = blend(from.blue, to.blue);
  genpal(dst, col);
}

void merge4pal(PAL* dst, PAL* lay0, PAL* lay1, PAL* lay2, PAL* lay3) {
  dst[0].red = 0;
  dst[0].green = 0;
  dst[0].blue = 0;
  const u8 ofs[4] = {strobe_ofs[0], strobe_ofs[1], strobe_ofs[2], strobe_ofs[3]};
  const PAL* const lay[4] = {lay0, lay1, lay2, lay3};
  if (merge_fast(dst, lay, ofs)) {
    // done
  } else {
    merge_entries(dst, lay, ofs);
  }
  dst[255].red = 11;
  dst[255].green = 11;
  dst[255].blue = 11;
  for (int k = 0; k < 4; ++k) strobe(&strobe_ofs[k], &strobe_cnt[k], &strobe_dir[k], &strobe_del[k]);
}

void strobe(u8* ofs, u8* cnt, u8* dir, u8* del) {
  *cnt = lo8(*cnt + 1);
  if (*cnt >= *del) {
    *dir = lo8(random(2));
    *del = lo8(base_del + random(max_del));
    *cnt = 0;
  }
  if (*dir != 0) {
    *ofs = *ofs == kRing - 1 ? u8{0} : lo8(*ofs + 1);
  } else {
    *ofs = *ofs == 0 ? u8{kRing - 1} : lo8(*ofs - 1);
  }
}

void pal_rot(u8 step) {
  if (step == 0) {
    for (int k = 0; k < 4; ++k) col_from[k] = col_to[k];
    col_to[0] = coltable[random(11)];
    max_pal = lo8(random(4) + 1);
    col_to[1] = max_pal > 3 ? coltable[random(11)] : coltable[0];
    col_to[2] = max_pal > 2 ? coltable[random(11)] : coltable[0];
    col_to[3] = max_pal > 1 ? coltable[random(11)] : coltable[0];
  }
  Work work;
  build_layers(work, step);
  merge(work);
  Vsetpal(work.merged);
}

void fade_pal(PAL* pal, u8 amount) {
  for (int n = 1; n < 256; ++n) {
    pal[n].red = darken(pal[n].red, amount);
    pal[n].green = darken(pal[n].green, amount);
    pal[n].blue = darken(pal[n].blue, amount);
  }
}

void fade_out(u8 step, i16 speed) {
  Work work;
  build_layers(work, step);
  i16 level = 0;
  do {
    merge(work);
    fade_pal(work.merged, lo8(level));
    Vsetpal(work.merged);
    dos::delay(lo16u(tdel));
    level = add16(level, speed);
  } while (level < 64);
}

void fade_in(u8 step, i16 speed) {
  Work work;
  build_layers(work, step);
  i16 level = 64;
  while (level >= 0) {
    merge(work);
    fade_pal(work.merged, lo8(level));
    Vsetpal(work.merged);
    dos::delay(lo16u(tdel));
    level = sub16(level, speed);
  }
}

void reset_palette() {
  for (int k = 0; k < 4; ++k) {
    strobe_ofs[k] = 0;
    strobe_cnt[k] = 0;
    strobe_del[k] = 0;
    strobe_dir[k] = 0;
    col_from[k] = PAL{};
    col_to[k] = PAL{};
  }
}

}  // namespace glimmora
