#include "screensaver/settings.h"

#include <charconv>
#include <system_error>

namespace glimmora::screensaver {

namespace {

constexpr std::uint32_t kHighest = 65535;

// Numbers are stored as REG_DWORD; anything else (even text that reads as a number) is not ours.
std::uint16_t number_or(const StoredValue& value, std::uint16_t low, std::uint16_t fallback) {
  if (value.kind != StoredValue::Kind::Number || value.number < low || value.number > kHighest)
    return fallback;
  return static_cast<std::uint16_t>(value.number);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Settings settings_from(const StoredSettings& stored) {
  const Settings defaults;
  Settings settings;
  settings.scene_frames = number_or(stored.scene_frames, kLowestSceneFrames, defaults.scene_frames);
  settings.frame_wait = number_or(stored.frame_wait, kLowestFrameWait, defaults.frame_wait);
  if (stored.scale_mode.kind == StoredValue::Kind::Text) {
    settings.scale_mode = scale_mode_named(trimmed(stored.scale_mode.text)).value_or(defaults.scale_mode);
  }
  return settings;
}

std::string_view scale_mode_name(picture::ScaleMode mode) {
  switch (mode) {
    case picture::ScaleMode::Smooth:
      return "smooth";
    case picture::ScaleMode::Nearest:
      return "nearest";
    case picture::ScaleMode::Sharp:
      break;
  }
  return "sharp";
}

std::optional<picture::ScaleMode> scale_mode_named(std::string_view name) {
  for (const auto mode :
       {picture::ScaleMode::Sharp, picture::ScaleMode::Smooth, picture::ScaleMode::Nearest}) {
    const std::string_view known = scale_mode_name(mode);
    if (name.size() != known.size()) continue;
    bool same = true;  // in any case: the registry is edited by hand too
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      same = same && c == known[i];
    }
    if (same) return mode;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> typed_number(std::string_view text, std::uint16_t low) {
  text = trimmed(text);
  std::uint32_t value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc() || end != last || value < low || value > kHighest) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::vector<std::string> program_words(const Settings& settings) {
  return {"glimmora", "P" + std::to_string(settings.scene_frames), "C" + std::to_string(settings.frame_wait)};
}

}  // namespace glimmora::screensaver
