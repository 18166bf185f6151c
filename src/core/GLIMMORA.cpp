/*
 * Runs the show from banner to exit message: settings are parsed, a first scene is drawn whole,
 * and a loop then rotates the palette once per pass until Escape. When frame_cnt reaches length,
 * choose_scene picks a scene and raises gen_new, and later passes draw it one row at a time while
 * the palette keeps moving. After the last row the loop fades out, switches pages and fades in.
 * State lives in globals that outlast a run, so reset_driver has to come before another run in the
 * same process.
 */
#include "core/GLIMMORA.h"

#include "core/PALETTE.h"
#include "core/SCREEN.h"
#include "core/VIDEO.h"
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

namespace loop {
u8 key = 0;
u8 step = 1;
i16 save_del = 30;
u16 frame_cnt = 0;
i16 line = 0;
// The size must match the 28 passed to random and compared with num_shown in choose_scene.
u8 shown[28] = {};
u8 num_shown = 0;
}  // namespace loop

// The notice lines and the contact values are Glimmora's own (difference D11).
const char notice1[] = "Glimmora: 28 scenes of rings, spirals and plasmas, animated by their palette alone.";
const char notice2[] = "Keys: Esc ends the show, 1 brings the next scene.";
const char contact_email[] = "hello@glimmora.org";
const char contact_www[] = "https://glimmora.org/";

namespace {
constexpr u8 kEscape = 27;
constexpr u8 kKeyNext = '1';  // 49

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

void randomize() {
  // Only the low 16 bits of the time become the seed, so at most 65536 different sequences can
  // occur.
  dos::srand(static_cast<u32>(lo16u(dos::time())));
}

i16 random(i16 n) {
  const i32 r = dos::rand();
  // Scales the draw instead of taking a remainder: for n = 28 and r = 16384, 458752 / 32768 gives
  // 14.
  return lo16(div32(mul32(n, r), 32768));
}

// The decimal conversion, kept to its low 16 bits. The value is accumulated modulo 2^32, so a number
// too long for 32 bits still gives a defined result: the low 16 bits of the number as written
// (difference D7).
i16 atoi(const unsigned char* s) {
  while (is_space(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  u32 value = 0;
  while (*s >= '0' && *s <= '9') {
    value = value * 10u + static_cast<u32>(*s - '0');
    ++s;
  }
  if (negative) value = 0u - value;
  return lo16(value);
}

void parse_args(i16 argc, unsigned char** argv) {
  for (i16 i = 1; i < argc; ++i) {
    const unsigned char* arg = argv[i];
    // Going through lo16u keeps values above 32767: P65535 comes back from atoi as -1 and is
    // stored as 65535. A repeated switch overrides the earlier one.
    if (arg[0] == 'P' || arg[0] == 'p') length = lo16u(atoi(arg + 1));
    if (arg[0] == 'C' || arg[0] == 'c') tdel = atoi(arg + 1);
  }
}

void banner() {
  dos::printf("GlimMora version 1.21     (%s %s)\n", build_time, build_date);
  dos::printf("\n");
  dos::printf("%s\n", notice1);
  dos::printf("%s\n", notice2);
  dos::delay(10);
}

void message() {
  dos::cprintf("\n\r");
  dos::textcolor(15);
  dos::cprintf("Glimmora version 1.21     (%s %s)\n\r", build_time, build_date);
  dos::cprintf("\n\r");
  dos::textcolor(11);
  dos::cprintf("%s\n\r", notice1);
  dos::cprintf("%s\n\r", notice2);
  dos::cprintf("\n\r");
  dos::textcolor(9);
  dos::cprintf("email: %s\n\r", contact_email);
  dos::cprintf("www:   %s\n\r", contact_www);
  const dos::Date today = dos::getdate();
  if (today.month == 12 && today.day >= 22 && today.day <= 27) {
    dos::cprintf("\n\r");
    dos::textcolor(12);
    dos::cprintf("MERRY CHRISTMAS!\n\r");
  }
  if (today.month == 1 && today.day >= 1 && today.day <= 3) {
    dos::cprintf("\n\r");
    dos::textcolor(10);
    dos::cprintf("HAPPY NEW YEAR!\n\r");
  }
  dos::textcolor(15);
}

namespace {

// Chooses the next scene among those not shown since the last reset of the flags, and its width.
void choose_scene() {
  using namespace loop;
  // Without this reset, the search below would never end once all 28 flags are set.
  if (num_shown >= 28) {
    num_shown = 0;
    for (u8& flag : shown) flag = 0;
  }
  gen_new = 1;
  new_scene = lo8(random(28));
  while (shown[new_scene]) new_scene = lo8(random(28));
  shown[new_scene] = 1;
  num_shown = lo8(num_shown + 1);
  // The width waits in nw because w still belongs to the scene on display; the loop copies it
  // after the page switch.
  nw = lo8(random(100) + 20);
  frame_cnt = 0;
}

}  // namespace

int glimmora_main(int argc, char** argv) {
  using namespace loop;
  const i16 args = lo16(argc);

  key = 0;
  step = 1;
  banner();
  parse_args(args, reinterpret_cast<unsigned char**>(argv));
  // Must follow parse_args, since the loop sets tdel to 0 while drawing and restores it from here.
  save_del = tdel;
  randomize();
  num_shown = 0;
  for (u8& flag : shown) flag = 0;
  Vopen(0);
  pal_rot(0);
  pal_rot(0);
  MX = lo16(Vgetmaxx() + 1);
  MY = lo16(Vgetmaxy() + 1);
  init_scene();
  const i16 first_scene = random(28);
  // The milestones go to the hosts and change nothing of the run (difference D23).
  dos::probe(dos::Probe::Start, first_scene);
  gen_scene(first_scene);
  // Shortens the first scene's stay: with length 1000 the count starts at 800, leaving 200 frames
  // until the first choice.
  frame_cnt = lo16u(length - length / 5u);
  Vswitch();
  line = 0;

  u32 frame = 0;  // frames counted for the probe only
  while (key != kEscape) {
    ++frame;
    dos::probe(dos::Probe::FrameBegin, lo32(frame));

    if (gen_new != 0 && line == 0) {
      complete = 0;
      tdel = 0;
    }
    if (gen_new != 0 && line >= MY) {
      complete = 1;
      line = 0;
      gen_new = 0;
      tdel = save_del;
      fade_out(step, 1);
      Vswitch();
      dos::probe(dos::Probe::Switch);
      w = nw;
      fade_in(step, 1);
    }
    if (gen_new != 0) {
      sceneline(line, new_scene);
      line = add16(line, 1);
    }
    pal_rot(step);
    dos::delay(lo16u(tdel));
    if (dos::kbhit()) {
      const int code = dos::getch();
      key = lo8(code);
      dos::probe(dos::Probe::KeyRead, code);
      // The increment below brings the count to length, so the choice comes in this same pass, or
      // waits for complete if a scene is still being drawn.
      if (key == kKeyNext) frame_cnt = lo16u(length - 1);
    }
    step = lo8(step + 1);
    frame_cnt = lo16u(frame_cnt + 1);
    if (frame_cnt >= length && complete == 1) {
      choose_scene();
      dos::probe(dos::Probe::Choice, new_scene, nw);
    }
    // With max_cnt at 255 the wrap already happens in lo8, where 255 + 1 gives 0; this test acts
    // only for a smaller max_cnt.
    if (step > max_cnt) step = 0;
  }

  Vclose();
  message();
  dos::probe(dos::Probe::End, args);
  return args;
}

// The values repeat the initialisers above and must change with them. glimmora_main doesn't set
// length, w, gen_new or complete at start-up, and Escape during drawing leaves tdel at 0 and
// gen_new at 1.
void reset_driver() {
  length = 1000;
  tdel = 30;
  w = 90;
  nw = 0;
  max_cnt = 255;
  base_del = 63;
  max_del = 190;
  max_pal = 0;
  gen_new = 0;
  complete = 1;
  new_scene = 0;
  MX = 0;
  MY = 0;
  loop::key = 0;
  loop::step = 1;
  loop::save_del = 30;
  loop::frame_cnt = 0;
  loop::line = 0;
  for (u8& flag : loop::shown) flag = 0;
  loop::num_shown = 0;
  reset_screen();
  reset_palette();
  reset_video();
}

}  // namespace glimmora
