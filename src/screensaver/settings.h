// The screensaver's settings: the program's own two switches (P, frames from one scene choice to the
// next; C, the wait after each frame in milliseconds) and how the picture is scaled. They are kept in
// the registry (registry.h); this part is what they mean and what a stored value turns into, without
// touching the registry, so that it can be tested anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/layout.h"

namespace glimmora::screensaver {

struct Settings {
  std::uint16_t scene_frames = 1000;  // P: 1 to 65535, as --scene-frames
  std::uint16_t frame_wait = 30;      // C: 0 to 65535 ms, as --frame-wait
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::uint16_t kLowestSceneFrames = 1;
inline constexpr std::uint16_t kLowestFrameWait = 0;

// A value as the registry holds it. Kinds other than these (binary, a 64-bit number, a list of
// strings ...) are Other.
struct StoredValue {
  enum class Kind { Missing, Number, Text, Other };
  Kind kind = Kind::Missing;
  std::uint32_t number = 0;  // Number (REG_DWORD)
  std::string text;          // Text (REG_SZ), UTF-8
};

struct StoredSettings {
  StoredValue scene_frames;
  StoredValue frame_wait;
  StoredValue scale_mode;
};

// The settings the stored values give: each one missing, of another kind (the numbers are REG_DWORD,
// the scale mode REG_SZ) or out of its range is its default (difference D51).
Settings settings_from(const StoredSettings& stored);

// The names under which the scale modes are stored and shown, as --scale-mode takes them.
std::string_view scale_mode_name(picture::ScaleMode mode);
std::optional<picture::ScaleMode> scale_mode_named(std::string_view name);

// A number typed into the settings, within [low, 65535]: nothing when it is not one (spaces around it
// are allowed).
std::optional<std::uint16_t> typed_number(std::string_view text, std::uint16_t low);

// The program's words for a run with these settings: its name, then Pn and Cn.
std::vector<std::string> program_words(const Settings& settings);

}  // namespace glimmora::screensaver
