#include "core/GLIMMORA.h"

#include "platform/dos.h"

namespace glimmora {

u16 length = 1000;
i16 tdel = 30;
u8 w = 90;
u8 nw = 0;
u8 max_cnt = 255;
u8 base_del = 63;
u8 max_del = 190;
u8 max_pal = 0;
u8 gen_new = 0;
u8 complete = 1;
u8 new_scene = 0;
i16 MX = 0;
i16 MY = 0;

void randomize() {
  dos::srand(static_cast<u32>(lo16u(dos::time())));
}

i16 random(i16 n) {
  const i32 r = dos::rand();
  return lo16(div32(mul32(n, r), 32768));
}

}  // namespace glimmora
