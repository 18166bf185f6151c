// Constant lookup tables: sine, arctangent and squares.
#pragma once

#include "core/wrap.h"

namespace glimmora {

extern const i16 _SIN[1440];
extern const i16 _ATAN[800];
extern const u16 _SQRT[256];

}  // namespace glimmora
