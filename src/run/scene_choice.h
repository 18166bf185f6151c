// Starting on a chosen scene, around the program rather than inside it (difference D14).
//
// The program takes its first scene at random, from random numbers seeded with the low 16 bits of the
// clock, so a run that starts on scene N is simply a run whose seed makes the program pick N: the
// program itself is left exactly as it is, and the run is one it would make if started at a moment
// whose clock gives that seed.
//
// Staying on a scene uses the longest time between scene choices the program has, P65535, and a
// seed whose run also picks the same scene at its first choice (13107 frames in, when the program
// draws the scene again with new bands and fades over to it). The next choice, 65535 frames later, is
// the first to bring another scene.
#pragma once

#include <cstdint>
#include <optional>

namespace glimmora::run {

inline constexpr int kScenes = 28;
// The program's longest time between scene choices (P65535), in frames.
inline constexpr std::uint16_t kStayLength = 65535;

// The scene a run seeded with `seed` starts on: the program's own start-up is run (on a machine of
// its own, up to its first choice of scene) to find it. Must not be called while another run is under
// way on this thread.
int first_scene(std::uint16_t seed);

// The first seed from `from` on (going round after 65535) whose run starts on `scene` (0 to 27).
std::uint16_t seed_for_scene(int scene, std::uint16_t from);

// A seed whose run with P65535 starts on `scene` and picks it again at its first choice.
std::uint16_t stay_seed(int scene);

// The scenes of a run seeded with `seed` and with `length` frames between choices: the first one and
// the one of the first choice (none when `frames` frames pass before it). For finding and checking
// the seeds above.
struct FirstScenes {
  int start = -1;
  std::optional<int> first_choice;
};
FirstScenes first_scenes(std::uint16_t seed, std::uint16_t length, std::uint32_t frames);

}  // namespace glimmora::run
