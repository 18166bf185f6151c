// One palette colour as the DAC takes it.
#pragma once

#include "core/wrap.h"

namespace glimmora {

struct PAL {
  u8 red;    // 0..63
  u8 green;  // 0..63
  u8 blue;   // 0..63
  u8 spare;  // never sent, never used
};
static_assert(sizeof(PAL) == 4);

}  // namespace glimmora
