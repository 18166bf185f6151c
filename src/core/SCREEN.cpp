#include "core/SCREEN.h"

#include <array>
#include <cstddef>
#include <utility>

#include "core/GLIMMORA.h"
#include "core/SCREEN_cache.h"
#include "core/TABLES.h"
#include "core/VIDEO.h"
#include "platform/dos.h"

namespace glimmora {

i16 MX2 = 0;
i16 MY2 = 0;
i32 RATX = 0;
i32 RATY = 0;
i32 RATX2 = 0;
i32 RATY2 = 0;
i32 k = 0;
i32 j = 0;
i16 SCENE = 0;

// --- Square root, arctangent, spiral angle ----------------------------------------------------------

i16 SQRT(u32 x) {
  // The smallest i with i * i >= v (v the low 16 bits of x), or 255 when no square reaches v: a binary
  // search of the squares.
  const u16 v = lo16u(x);
  i16 low = 0;
  i16 high = 255;
  while (low < high) {
    const i16 mid = lo16((low + high) / 2);
    if (_SQRT[mid] >= v) {
      high = mid;
    } else {
      low = lo16(mid + 1);
    }
  }
  return low;
}

namespace {

// The arctangent table read for a ratio a >= 0 (a scaled by 1000): fine steps for small ratios, coarse
// ones for large ratios, one fixed entry beyond 162000.
i16 atan_entry(i32 a) {
  i32 index;
  if (a < 250) {
    index = div32(shl32(a, 2), 10);
  } else if (a < 665) {
    index = add32(100, div32(sub32(mul32(3, a), 750), 10));
  } else if (a < 1000) {
    index = add32(225, div32(sub32(a, 665), 5));
  } else if (a < 2000) {
    index = add32(292, div32(sub32(a, 1000), 10));
  } else if (a < 4000) {
    index = add32(392, div32(sub32(a, 2000), 20));
  } else if (a < 8000) {
    index = add32(492, div32(sub32(a, 4000), 100));
  } else if (a < 20000) {
    index = add32(532, div32(sub32(a, 8000), 200));
  } else if (a < 162000) {
    index = add32(592, div32(sub32(a, 20000), 1000));
  } else {
    index = 750;
  }
  return _ATAN[index];
}

}  // namespace

i16 ATAN(i32 x) {
  if (x >= 0) return add16(254, atan_entry(x));
  // -x of the most negative value wraps to itself, which reads entry 0 (difference D26).
  return sub16(254, atan_entry(sub32(0, x)));
}

i16 atspiral(i16 x, i16 y) {
  const i16 dy = sub16(y, MY2);
  const i32 dx = sub16(x, MX2);
  if (dy == 0) return add16(ATAN(mul32(dx, 2000)), 508);  // the centre row counts as half a row below
  const i32 t = div32(mul32(dx, 1000), dy);
  if (y < MY2) return ATAN(t);
  return add16(ATAN(t), 508);
}

// --- Geometry ----------------------------------------------------------------------------------------

namespace {

constexpr i16 kLastScene = kScenes - 1;

// The sine table over any 32-bit angle. Scenes only ever pass angles >= 0 for pixels of the screen; a
// negative one (a pixel far off the screen) is taken round the turn instead of leaving the table
// (difference D27).
i16 S(i32 x) {
  i32 i = mod32(x, 1440);
  if (i < 0) i = add32(i, 1440);
  return _SIN[i];
}

i32 delta_x(i32 kk) {
  return sub32(kk, MX2);
}
i32 delta_y(i32 jj) {
  return sub32(jj, MY2);
}

// R: elliptic distance from the centre.
i16 ring_distance(i32 kk, i32 jj) {
  const i32 dx = delta_x(kk);
  const i32 dy = delta_y(jj);
  const i32 sum = add32(div32(mul32(mul32(dx, mul32(2, dx)), 3), 4), mul32(dy, mul32(2, dy)));
  return SQRT(static_cast<u32>(sum));
}

// W: the sine of the ring distance.
i16 ring_wave(i16 r) {
  return S(mul32(r, 30));
}

// The two halves of the ellipse term Q(m, d): the row part 12 dy^2 / (m RATY2), the column part dx^2 / d.
i32 ellipse_row(i32 m, i32 dy) {
  return div32(mul32(mul32(mul32(4, dy), dy), 3), mul32(m, RATY2));
}
i32 ellipse_column(i32 d, i32 dx) {
  return div32(mul32(dx, dx), d);
}

// Sines of the spiral angle: five periods per turn, the same shifted by half a period, and ten periods
// per turn shifted by half a period.
i16 pinwheel5(i16 a) {
  return S(div32(mul32(7200, a), 1016));
}
i16 pinwheel5_shifted(i16 a) {
  return S(add32(div32(mul32(7200, a), 1016), 720));
}
i16 pinwheel10_shifted(i16 a) {
  return S(add32(div32(mul32(14400, a), 1016), 720));
}

// Scene 6 turns around a point shifted up and left from the centre by half the centre row.
i16 spiral_shift() {
  return div16(MY2, 2);
}

// The output steps.
u8 wrap254(i16 v) {
  return lo8(mod16(v, 254) + 1);
}
u8 plus_one(i16 v) {
  return lo8(v + 1);
}

// The parts of each scene that depend on the row alone (row_term) or on the column alone
// (column_term), up to two of each. A scene adds a row term to a column term (both sums of table values,
// or both parts of one 32-bit angle), so they can be computed once per row and once per column.
i32 row_term(i16 scene, int n, i32 jj) {
  const i32 dy = delta_y(jj);
  switch (scene) {
    case 0:
    case 7:
      return S(div32(add32(mul32(400, jj), 1600), RATY));
    case 1:
      return add16(S(div32(mul32(224, jj), RATY)), S(div32(mul32(48, jj), RATY)));
    case 2: {
      const i16 cy = div16(mul16(8, MY), 200);
      return add16(S(div32(mul32(240, add32(jj, cy)), RATY)), S(div32(mul32(120, jj), RATY)));
    }
    case 3:
      return div32(mul32(5, shl32(jj, 3)), RATY);
    case 4:
      if (n == 0) return S(div32(mul32(320, jj), RATY));
      return div32(mul32(5, shl32(jj, 2)), RATY);
    case 6:
      return ellipse_row(3, dy);
    case 10:
      return S(div32(mul32(136, jj), RATY));
    case 11:
      return S(div32(shl32(shl32(jj, 6), 3), RATY));
    case 12:
      return ellipse_row(4, dy);
    case 13:
      return S(div32(mul32(32, add32(jj, div32(mul32(35, MY), 100))), RATY));
    case 14:
      return S(div32(mul32(24, add32(jj, div32(mul32(63, MY), 100))), RATY));
    case 15:
      return S(div32(mul32(16, add32(jj, div32(mul32(6, MY), 100))), RATY));
    case 18:
      return S(div32(add32(mul32(880, jj), 3520), RATY));
    case 19:
      return ellipse_row(2, dy);
    case 21: {
      const i16 ady = SQRT(static_cast<u32>(mul32(dy, dy)));
      return lo16(div32(mul16(300, ady), mul32(8, RATY2)));
    }
    case 23:
      return ellipse_row(500, dy);
    case 27:
      if (n == 0) return add32(ellipse_row(3, dy), 360);
      // The second ring system: centred MY2 / 5 rows higher.
      return add32(ellipse_row(3, sub32(add32(jj, div16(MY2, 5)), MY2)), 360);
    default:
      return 0;
  }
}

i32 column_term(i16 scene, int n, i32 kk) {
  const i32 dx = delta_x(kk);
  switch (scene) {
    case 0:
    case 7:
      return S(add32(mul32(50, kk), 250));
    case 1:
      return add16(S(mul32(28, kk)), S(mul32(6, kk)));
    case 2: {
      const i16 cx = div16(mul16(10, MX), 320);
      return add16(S(div32(mul32(288, add32(kk, cx)), RATX)), S(div32(mul32(144, kk), RATX)));
    }
    case 3:
      return div32(shl32(shl32(kk, 3), 3), RATX);
    case 4:
      if (n == 0) return S(mul32(40, kk));
      return div32(shl32(shl32(kk, 2), 3), RATX);
    case 6:
    case 27:
      return ellipse_column(12, dx);
    case 10:
      return S(mul32(17, kk));
    case 11:
      return S(shl32(kk, 6));
    case 12:
      return ellipse_column(16, dx);
    case 13:
      return S(mul32(4, add32(kk, div32(mul32(35, MX), 100))));
    case 14:
      return S(mul32(3, add32(kk, div32(mul32(63, MX), 100))));
    case 15:
      return S(mul32(2, add32(kk, div32(mul32(6, MX), 100))));
    case 18:
      return S(add32(mul32(110, kk), 550));
    case 19:
      return ellipse_column(8, dx);
    case 21: {
      const i16 adx = SQRT(static_cast<u32>(mul32(dx, dx)));
      return lo16(div32(mul16(100, adx), mul32(2, RATX2)));
    }
    case 23:
      return ellipse_column(2000, dx);
    default:
      return 0;
  }
}

// The 28 scenes, over the quantities a pixel provides: its row and column terms, the spiral angle A,
// the ring distance R, the ring wave W, the pinwheel sines of A, and scene 6's shifted spiral angle.
// Where a scene adds several table values, the row's values are added first, then the column's: a
// wrapping 16-bit sum is the same in any order, and on the screen none of these sums even wraps. Every
// truncating division stays where the scene's steps put it.
template <int Scene, typename Pixel>
u8 scene_value(const Pixel& px) {
  switch (Scene) {
    case 0: {  // elliptic rings rippled by a row sine and a column sine
      const i16 u = div16(add16(px.row(0), px.col(0)), 8);
      return wrap254(div16(add16(u, px.R()), 2));
    }
    case 1:  // four sine waves, two along the rows, two along the columns
    case 2:  // the same with other frequencies, two of them shifted
      return plus_one(div16(add16(px.row(0), px.col(0)), 16));
    case 3:  // diagonal bands
      return plus_one(div16(S(add32(px.row(0), px.col(0))), 4));
    case 4: {  // row and column waves averaged, plus a diagonal wave
      const i16 half = div16(add16(px.row(0), px.col(0)), 2);
      return plus_one(div16(add16(half, S(add32(px.row(1), px.col(1)))), 8));
    }
    case 5:  // plain elliptic rings
      return wrap254(px.R());
    case 6: {  // a spiral off the centre, crossed by elliptic sine rings
      const i16 rings = div16(S(add32(px.row(0), px.col(0))), 4);
      return wrap254(div16(add16(px.spiral_shifted(), rings), 4));
    }
    case 7:  // rings with a faint ripple
      return wrap254(add16(div16(add16(px.row(0), px.col(0)), 64), px.R()));
    case 8:  // spiral angle crossed by the ring wave
      return wrap254(div16(add16(px.A(), div16(px.W(), 4)), 4));
    case 9:  // a fan of rays
      return plus_one(div16(px.A(), 4));
    case 10:  // a row wave plus a column wave
      return plus_one(div16(add16(px.row(0), px.col(0)), 8));
    case 11: {  // spiral angle, rings and a faint fine grid
      const i16 grid = div16(add16(px.row(0), px.col(0)), 64);
      return wrap254(add16(add16(div16(px.A(), 4), grid), px.R()));
    }
    case 12: {  // spiral bands with rings narrowing outward
      const i32 e = add32(px.row(0), px.col(0));
      return wrap254(add16(add16(px.A(), lo16(div32(e, 2))), div16(S(e), 4)));
    }
    case 13:  // row and column sines blended with the spiral angle
    case 15:
      return wrap254(div16(add16(add16(px.row(0), px.col(0)), px.A()), 4));
    case 14:  // a row sine plus a column sine
      return plus_one(div16(add16(px.row(0), px.col(0)), 8));
    case 16:  // a five-blade pinwheel
      return plus_one(div16(px.pinwheel5(), 4));
    case 17:  // rings with a five-fold ripple
      return wrap254(add16(div16(px.pinwheel5_shifted(), 32), px.R()));
    case 18: {  // rings plus row and column sines, halved
      const i16 w = div16(add16(px.row(0), px.col(0)), 7);
      return wrap254(div16(add16(w, px.R()), 2));
    }
    case 19: {  // half the spiral angle with a ring ripple and a five-fold ripple
      const i16 ripple = div16(S(add32(px.row(0), px.col(0))), 4);
      return wrap254(add16(add16(div16(px.pinwheel5_shifted(), 32), ripple), div16(px.A(), 2)));
    }
    case 20: {  // a ring ripple plus a ten-blade pinwheel
      const i16 t = px.pinwheel10_shifted();
      return wrap254(add16(add16(div16(px.W(), 8), div16(t, 32)), div16(t, 4)));
    }
    case 21:  // concentric diamonds
      return wrap254(add16(px.row(0), px.col(0)));
    case 22: {  // twice the ring distance plus the spiral angle, with two ripples
      const i16 t = px.pinwheel10_shifted();
      return wrap254(add16(add16(add16(mul16(2, px.R()), px.A()), div16(t, 8)), div16(px.W(), 46)));
    }
    case 23: {  // rings plus a quarter of the spiral angle, slowly varying
      const i16 slow = div16(S(add32(px.row(0), px.col(0))), 4);
      return wrap254(add16(add16(slow, div16(px.A(), 4)), px.R()));
    }
    case 24:  // a ring ripple with slow spiral bands
      return wrap254(add16(add16(div16(px.A(), 4), div16(px.W(), 4)), div16(px.R(), 8)));
    case 25:  // three times the rings plus a quarter of the spiral angle
      return wrap254(add16(div16(px.A(), 4), mul16(3, px.R())));
    case 26:  // one and a half times the spiral angle with a ring ripple
      return wrap254(add16(div16(mul16(3, px.A()), 2), div16(px.W(), 6)));
    case 27: {  // two overlapping ring systems
      const i32 c = px.col(0);
      return plus_one(div16(add16(S(add32(px.row(0), c)), S(add32(px.row(1), c))), 8));
    }
    default:
      return 1;
  }
}

// A pixel anywhere, every quantity computed when asked for.
class AnyPixel {
 public:
  AnyPixel(i16 scene, i32 kk, i32 jj) : scene_(scene), k_(kk), j_(jj) {}
  i32 row(int n) const { return row_term(scene_, n, j_); }
  i32 col(int n) const { return column_term(scene_, n, k_); }
  i16 A() const { return atspiral(lo16(k_), lo16(j_)); }
  i16 R() const { return ring_distance(k_, j_); }
  i16 W() const { return ring_wave(R()); }
  i16 pinwheel5() const { return glimmora::pinwheel5(A()); }
  i16 pinwheel5_shifted() const { return glimmora::pinwheel5_shifted(A()); }
  i16 pinwheel10_shifted() const { return glimmora::pinwheel10_shifted(A()); }
  i16 spiral_shifted() const {
    const i16 h = spiral_shift();
    return atspiral(add16(lo16(k_), h), add16(lo16(j_), h));
  }

 private:
  i16 scene_;
  i32 k_;
  i32 j_;
};

// One scene's formula for any pixel: the type of pixel says where the quantities come from.
template <typename Pixel>
using Formula = u8 (*)(const Pixel&);

template <typename Pixel, int... Scene>
constexpr std::array<Formula<Pixel>, kScenes> formulas(std::integer_sequence<int, Scene...>) {
  return {&scene_value<Scene, Pixel>...};
}

// --- Precomputed data for the 320 x 200 screen ---------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kShift = kHeight / 2 / 2;  // spiral_shift() on this screen
constexpr int kSpiralWidth = kWidth + kShift;
constexpr int kSpiralHeight = kHeight + kShift;
constexpr int kTerms = 2;
constexpr int kAngles = 1016;  // a full turn; atspiral gives 1 ... 1015

struct Cache {
  // Filled by init_scene.
  // atspiral(x, y) for 0 <= x < 370, 0 <= y < 250: A, and scene 6's angle around its shifted centre.
  u16 spiral[kSpiralHeight][kSpiralWidth];
  u8 ring[kHeight][kWidth];  // R, 0 ... 242
  i32 rows[kScenes][kTerms][kHeight];
  i32 columns[kScenes][kTerms][kWidth];
  i16 wave[256];      // W by R
  i16 pin5[kAngles];  // the pinwheel sines by A
  i16 pin5_shifted[kAngles];
  i16 pin10_shifted[kAngles];

  // Filled a row at a time as scenepixel asks for it: the palette indexes of one scene.
  u8 picture[kHeight][kWidth];
  bool row_done[kHeight];
};

Cache cache;
bool cache_ready = false;
// The scene in cache.picture; kNoScene (outside every 16-bit scene number) for none.
constexpr i32 kNoScene = -100000;
i32 picture_scene = kNoScene;

static_assert(sizeof(Cache) <= 512 * 1024, "the precomputed scene data must stay within 512 KiB");

// A pixel of the screen, every quantity read from the cache.
class ScreenPixel {
 public:
  ScreenPixel(i16 scene, int kk, int jj) : scene_(scene), k_(kk), j_(jj) {}
  i32 row(int n) const { return cache.rows[scene_][n][j_]; }
  i32 col(int n) const { return cache.columns[scene_][n][k_]; }
  i16 A() const { return static_cast<i16>(cache.spiral[j_][k_]); }
  i16 R() const { return cache.ring[j_][k_]; }
  i16 W() const { return cache.wave[cache.ring[j_][k_]]; }
  i16 pinwheel5() const { return cache.pin5[cache.spiral[j_][k_]]; }
  i16 pinwheel5_shifted() const { return cache.pin5_shifted[cache.spiral[j_][k_]]; }
  i16 pinwheel10_shifted() const { return cache.pin10_shifted[cache.spiral[j_][k_]]; }
  i16 spiral_shifted() const { return static_cast<i16>(cache.spiral[j_ + kShift][k_ + kShift]); }

 private:
  i16 scene_;
  int k_;
  int j_;
};

template <int Scene>
void fill_row(int y) {
  for (int x = 0; x < kWidth; ++x) {
    cache.picture[y][x] = scene_value<Scene>(ScreenPixel(static_cast<i16>(Scene), x, y));
  }
}

template <int... Scene>
constexpr std::array<void (*)(int), kScenes> row_fillers(std::integer_sequence<int, Scene...>) {
  return {&fill_row<Scene>...};
}

constexpr auto kRowFillers = row_fillers(std::make_integer_sequence<int, kScenes>());
constexpr auto kAnyPixelFormulas = formulas<AnyPixel>(std::make_integer_sequence<int, kScenes>());

void forget_picture() {
  picture_scene = kNoScene;
}

void fill_cache() {
  cache_ready = false;
  forget_picture();
  if (MX != kWidth || MY != kHeight || spiral_shift() != kShift) return;
  for (int y = 0; y < kSpiralHeight; ++y) {
    for (int x = 0; x < kSpiralWidth; ++x) cache.spiral[y][x] = lo16u(atspiral(lo16(x), lo16(y)));
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) cache.ring[y][x] = lo8(ring_distance(x, y));
  }
  for (i16 s = 0; s < kScenes; s = lo16(s + 1)) {
    for (int n = 0; n < kTerms; ++n) {
      for (int y = 0; y < kHeight; ++y) cache.rows[s][n][y] = row_term(s, n, y);
      for (int x = 0; x < kWidth; ++x) cache.columns[s][n][x] = column_term(s, n, x);
    }
  }
  for (int r = 0; r < 256; ++r) cache.wave[r] = ring_wave(lo16(r));
  for (int a = 0; a < kAngles; ++a) {
    cache.pin5[a] = pinwheel5(lo16(a));
    cache.pin5_shifted[a] = pinwheel5_shifted(lo16(a));
    cache.pin10_shifted[a] = pinwheel10_shifted(lo16(a));
  }
  cache_ready = true;
}

}  // namespace

std::size_t scene_cache_bytes() {
  return sizeof(Cache);
}

bool scene_cache_ready() {
  return cache_ready;
}

// --- Drawing -------------------------------------------------------------------------------------------

void init_scene() {
  MX = add16(Vgetmaxx(), 1);
  MY = add16(Vgetmaxy(), 1);
  MX2 = div16(MX, 2);
  MY2 = div16(MY, 2);
  RATX = div16(MX, 40);
  RATY = div16(MY, 40);
  RATX2 = mul32(RATX, RATX);
  RATY2 = mul32(RATY, RATY);
  fill_cache();
}

namespace {

// A pixel that is not in the picture yet: its row is filled (or, off the screen, the pixel computed).
u8 scenepixel_missing() {
  if (lo16u(SCENE) > static_cast<u16>(kLastScene)) return 1;
  if (cache_ready && static_cast<u32>(k) < static_cast<u32>(kWidth) &&
      static_cast<u32>(j) < static_cast<u32>(kHeight)) {
    if (picture_scene != SCENE) {
      for (bool& done : cache.row_done) done = false;
      picture_scene = SCENE;
    }
    kRowFillers[static_cast<std::size_t>(SCENE)](static_cast<int>(j));
    cache.row_done[j] = true;
    return cache.picture[j][k];
  }
  return kAnyPixelFormulas[static_cast<std::size_t>(SCENE)](AnyPixel(SCENE, k, j));
}

}  // namespace

u8 scenepixel() {
  if (SCENE == picture_scene && static_cast<u32>(j) < static_cast<u32>(kHeight) &&
      static_cast<u32>(k) < static_cast<u32>(kWidth) && cache.row_done[j]) {
    return cache.picture[j][k];
  }
  return scenepixel_missing();
}

namespace {
void draw_row() {
  for (k = 0; k < MX; k = add32(k, 1)) Vputpixel(lo16(k), lo16(j), scenepixel());
}
}  // namespace

void gen_scene(i16 scene) {
  SCENE = scene;
  j = 0;
  while (j < MY) {
    draw_row();
    if (dos::kbhit()) {
      const int key = dos::getch();
      if ((key & 0xFF) == 27) {
        dos::ungetch(key);
        return;
      }
    }
    j = add32(j, 1);
  }
}

void sceneline(i16 row, i16 scene) {
  j = row;
  SCENE = scene;
  draw_row();
}

void reset_screen() {
  MX2 = 0;
  MY2 = 0;
  RATX = 0;
  RATY = 0;
  RATX2 = 0;
  RATY2 = 0;
  k = 0;
  j = 0;
  SCENE = 0;
  cache_ready = false;
  forget_picture();
}

}  // namespace glimmora
