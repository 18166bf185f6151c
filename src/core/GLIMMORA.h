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

// Build stamp, "hh:mm:ss" and "Mmm dd yyyy".
extern const char build_time[];
extern const char build_date[];

int glimmora_main(int argc, char** argv);

void randomize();
i16 random(i16 n);

void parse_args(i16 argc, unsigned char** argv);
i16 atoi(const unsigned char* s);

void banner();
void message();

// Restores every global of the driver to its initial value (for running the program twice in one
// process, as tests and benchmarks do).
void reset_driver();

}  // namespace glimmora
