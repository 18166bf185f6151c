// The program driver: start-up, the frame loop and scene scheduler, random numbers, command line,
// banner and exit message, and the program's global settings.
#pragma once

#include "core/wrap.h"

namespace glimmora {

// Settings and scheduler flags, with their initial values.
extern u16 length;    // frames from one scene choice to the next (P switch), 1000
extern i16 tdel;      // wait after each frame in ms (C switch), 30
extern u8 w;          // gradient half-width, 90
extern u8 nw;         // gradient half-width of the scene being prepared
extern u8 max_cnt;    // last step of a colour transition, 255
extern u8 base_del;   // shortest drift direction, in merges, 63
extern u8 max_del;    // random part of a drift direction, 190
extern u8 max_pal;    // layers with a drawn colour in the current transition
extern u8 gen_new;    // a new scene is being drawn into the hidden page
extern u8 complete;   // 1 while no scene is being drawn
extern u8 new_scene;  // number of the scene being drawn
extern i16 MX;        // screen width
extern i16 MY;        // screen height

// The frame loop's own variables. They live for the whole run; the loop sets them at start-up.
namespace loop {
extern u8 key;         // low 8 bits of the last key read; the loop ends at 27 (Escape)
extern u8 step;        // palette step, 0..max_cnt
extern i16 save_del;   // the user's frame wait, restored after each scene generation
extern u16 frame_cnt;  // frames since the last scene choice
extern i16 line;       // next row of the new scene to draw
extern u8 shown[28];   // scenes chosen since the last reset of the flags
extern u8 num_shown;   // number of flags set in shown
}  // namespace loop

// Build stamp, "hh:mm:ss" and "Mmm dd yyyy": the build's own time and date (difference D10).
extern const char build_time[];
extern const char build_date[];

int glimmora_main(int argc, char** argv);

void randomize();
i16 random(i16 n);

void parse_args(i16 argc, unsigned char** argv);
i16 atoi(const unsigned char* s);

// The start banner (ends with a 10 ms wait) and the exit message.
void banner();
void message();

// The two notice lines and the contact values, as both texts show them.
extern const char notice1[];
extern const char notice2[];
extern const char contact_email[];
extern const char contact_www[];

// Restores every global of the driver to its initial value, and through reset_screen, reset_palette
// and reset_video the state of the whole program, so that it can run many times in one process (as
// tests, benchmarks and soak runs do).
void reset_driver();

}  // namespace glimmora
