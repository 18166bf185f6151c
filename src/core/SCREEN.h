// The scene renderer: geometry, the drawing loops and the 28 scene formulas, with the integer square
// root, arctangent and spiral angle they use.
#pragma once

#include "core/wrap.h"

namespace glimmora {

inline constexpr i16 kScenes = 28;

// Geometry (MX and MY live with the driver's globals).
extern i16 MX2;
extern i16 MY2;
extern i32 RATX;
extern i32 RATY;
extern i32 RATX2;
extern i32 RATY2;
// The pixel being computed and the scene being drawn.
extern i32 k;
extern i32 j;
extern i16 SCENE;

i16 SQRT(u32 x);
i16 ATAN(i32 x);
i16 atspiral(i16 x, i16 y);

void init_scene();
void gen_scene(i16 scene);
void sceneline(i16 row, i16 scene);
u8 scenepixel();

void reset_screen();

}  // namespace glimmora
