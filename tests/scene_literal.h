// The scenes evaluated one pixel at a time exactly as their steps read: the spiral angle from scratch,
// every shared quantity recomputed where a formula uses it. Slow and plain on purpose: the yardstick
// that the renderer's fast drawing is checked against (every pixel) and timed against
// (bench/scene_bench.cpp).
//
// Reads the geometry globals that init_scene sets and the lookup tables, and calls the renderer's
// square root and arctangent (SQRT, ATAN), which their own tests check over every input; nothing else
// of the renderer.
#pragma once

#include "core/GLIMMORA.h"
#include "core/SCREEN.h"
#include "core/TABLES.h"
#include "core/wrap.h"

namespace glimmora::literal {

inline i16 atspiral_steps(i16 x, i16 y) {
  const i16 dy = sub16(y, MY2);
  const i32 dx = sub16(x, MX2);
  if (dy == 0) return add16(ATAN(mul32(dx, 2000)), 508);
  const i32 t = div32(mul32(dx, 1000), static_cast<i32>(dy));
  if (y < MY2) return ATAN(t);
  return add16(ATAN(t), 508);
}

// The scenes only index the sine table with angles >= 0 on the screen.
inline i16 S(i32 x) {
  return _SIN[mod32(x, 1440)];
}

inline u8 wrap254(i16 v) {
  return lo8(mod16(v, 254) + 1);
}
inline u8 plus_one(i16 v) {
  return lo8(v + 1);
}

// Palette index of pixel (kk, jj) in scene `scene` (0 ... 27; any other number gives 1).
inline u8 pixel(i16 scene, i32 kk, i32 jj) {
  if (lo16u(scene) > 27) return 1;
  const i32 dx = sub32(kk, MX2);
  const i32 dy = sub32(jj, MY2);
  auto A = [&] { return atspiral_steps(lo16(kk), lo16(jj)); };
  auto R = [&] {
    return SQRT(
        static_cast<u32>(add32(div32(mul32(mul32(dx, mul32(2, dx)), 3), 4), mul32(dy, mul32(2, dy)))));
  };
  auto W = [&] { return S(mul32(R(), 30)); };
  auto Q = [&](i32 m, i32 d) {
    return add32(div32(mul32(mul32(mul32(4, dy), dy), 3), mul32(m, RATY2)), div32(mul32(dx, dx), d));
  };
  switch (scene) {
    case 0: {
      const i32 p = div32(add32(mul32(400, jj), 1600), RATY);
      const i32 q = add32(mul32(50, kk), 250);
      const i16 u = div16(add16(S(p), S(q)), 8);
      return wrap254(div16(add16(u, R()), 2));
    }
    case 1: {
      const i16 sum =
          add16(add16(add16(S(div32(mul32(224, jj), RATY)), S(mul32(28, kk))), S(div32(mul32(48, jj), RATY))),
                S(mul32(6, kk)));
      return plus_one(div16(sum, 16));
    }
    case 2: {
      const i16 cy = div16(mul16(8, MY), 200);
      const i16 cx = div16(mul16(10, MX), 320);
      const i32 p1 = div32(mul32(240, add32(jj, cy)), RATY);
      const i32 q1 = div32(mul32(288, add32(kk, cx)), RATX);
      const i32 p2 = div32(mul32(120, jj), RATY);
      const i32 q2 = div32(mul32(144, kk), RATX);
      return plus_one(div16(add16(add16(add16(S(p1), S(q1)), S(p2)), S(q2)), 16));
    }
    case 3: {
      const i32 p = add32(div32(mul32(5, shl32(jj, 3)), RATY), div32(shl32(shl32(kk, 3), 3), RATX));
      return plus_one(div16(S(p), 4));
    }
    case 4: {
      const i32 p = div32(mul32(320, jj), RATY);
      const i32 q = mul32(40, kk);
      const i32 d = add32(div32(mul32(5, shl32(jj, 2)), RATY), div32(shl32(shl32(kk, 2), 3), RATX));
      return plus_one(div16(add16(div16(add16(S(p), S(q)), 2), S(d)), 8));
    }
    case 5:
      return wrap254(R());
    case 6: {
      const i16 h = div16(MY2, 2);
      const i16 a = atspiral_steps(add16(lo16(kk), h), add16(lo16(jj), h));
      const i32 e = Q(3, 12);
      return wrap254(div16(add16(a, div16(S(e), 4)), 4));
    }
    case 7: {
      const i32 p = div32(add32(mul32(400, jj), 1600), RATY);
      const i32 q = add32(mul32(50, kk), 250);
      return wrap254(add16(div16(add16(S(p), S(q)), 64), R()));
    }
    case 8:
      return wrap254(div16(add16(A(), div16(W(), 4)), 4));
    case 9:
      return plus_one(div16(A(), 4));
    case 10:
      return plus_one(div16(add16(S(div32(mul32(136, jj), RATY)), S(mul32(17, kk))), 8));
    case 11: {
      const i32 p = div32(shl32(shl32(jj, 6), 3), RATY);
      const i32 q = shl32(kk, 6);
      return wrap254(add16(add16(div16(A(), 4), div16(add16(S(p), S(q)), 64)), R()));
    }
    case 12: {
      const i32 e = Q(4, 16);
      const i16 h = lo16(div32(e, 2));
      return wrap254(add16(add16(A(), h), div16(S(e), 4)));
    }
    case 13: {
      const i32 p = div32(mul32(32, add32(jj, div32(mul32(35, MY), 100))), RATY);
      const i32 q = mul32(4, add32(kk, div32(mul32(35, MX), 100)));
      return wrap254(div16(add16(add16(S(p), S(q)), A()), 4));
    }
    case 14: {
      const i32 p = div32(mul32(24, add32(jj, div32(mul32(63, MY), 100))), RATY);
      const i32 q = mul32(3, add32(kk, div32(mul32(63, MX), 100)));
      return plus_one(div16(add16(S(p), S(q)), 8));
    }
    case 15: {
      const i32 p = div32(mul32(16, add32(jj, div32(mul32(6, MY), 100))), RATY);
      const i32 q = mul32(2, add32(kk, div32(mul32(6, MX), 100)));
      return wrap254(div16(add16(add16(S(p), S(q)), A()), 4));
    }
    case 16:
      return plus_one(div16(S(div32(mul32(7200, A()), 1016)), 4));
    case 17:
      return wrap254(add16(div16(S(add32(div32(mul32(7200, A()), 1016), 720)), 32), R()));
    case 18: {
      const i32 p = div32(add32(mul32(880, jj), 3520), RATY);
      const i32 q = add32(mul32(110, kk), 550);
      const i16 w = div16(add16(S(p), S(q)), 7);
      return wrap254(div16(add16(w, R()), 2));
    }
    case 19: {
      const i32 e = Q(2, 8);
      const i16 v = add16(add16(div16(S(add32(div32(mul32(7200, A()), 1016), 720)), 32), div16(S(e), 4)),
                          div16(A(), 2));
      return wrap254(v);
    }
    case 20: {
      const i16 t = S(add32(div32(mul32(14400, A()), 1016), 720));
      return wrap254(add16(add16(div16(W(), 8), div16(t, 32)), div16(t, 4)));
    }
    case 21: {
      const i16 ady = SQRT(static_cast<u32>(mul32(dy, dy)));
      const i16 adx = SQRT(static_cast<u32>(mul32(dx, dx)));
      const i16 vy = lo16(div32(mul16(300, ady), mul32(8, RATY2)));
      const i16 vx = lo16(div32(mul16(100, adx), mul32(2, RATX2)));
      return wrap254(add16(vy, vx));
    }
    case 22: {
      const i16 t = S(add32(div32(mul32(14400, A()), 1016), 720));
      return wrap254(add16(add16(add16(mul16(2, R()), A()), div16(t, 8)), div16(W(), 46)));
    }
    case 23: {
      const i32 e = Q(500, 2000);
      return wrap254(add16(add16(div16(S(e), 4), div16(A(), 4)), R()));
    }
    case 24:
      return wrap254(add16(add16(div16(A(), 4), div16(W(), 4)), div16(R(), 8)));
    case 25:
      return wrap254(add16(div16(A(), 4), mul16(3, R())));
    case 26:
      return wrap254(add16(div16(mul16(3, A()), 2), div16(W(), 6)));
    case 27: {
      const i16 c = div16(MY2, 5);
      const i32 dy2 = sub32(add32(jj, c), MY2);
      const i32 e1 = add32(Q(3, 12), 360);
      const i32 e2 = add32(
          add32(div32(mul32(mul32(mul32(4, dy2), dy2), 3), mul32(3, RATY2)), div32(mul32(dx, dx), 12)), 360);
      return plus_one(div16(add16(S(e1), S(e2)), 8));
    }
    default:
      return 1;
  }
}

}  // namespace glimmora::literal
