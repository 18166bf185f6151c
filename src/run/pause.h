// The pause of a run shown to a person: a key the program itself ignores, Space, freezes the run and
// resumes it. The key never reaches the program, and the run's clock stands still while it is paused
// (platform::RealClock::set_paused, the page's clock when not playing), so the program sees no time
// pass: its frames, colours and scene choices, and its trace, are those of the same run unpaused.
// Any other key (or a click in the window) resumes the run before the program gets it, so that a
// paused run never holds on to a person who wants to leave (difference D34).
#pragma once

#include <cstdint>

#include "platform/pc_keyboard.h"

namespace glimmora::run {

inline constexpr std::uint8_t kPauseKey = ' ';

constexpr bool is_pause_key(std::uint8_t code) {
  return code == kPauseKey;
}
constexpr bool is_pause_key(const platform::KeyCodes& codes) {
  return codes.count == 1 && is_pause_key(codes.codes[0]);
}

}  // namespace glimmora::run
