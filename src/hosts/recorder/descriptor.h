// The recorder as the command line knows it: its options and the checks of how they go together.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "hosts/recorder/recorder.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::hosts::recorder {

inline constexpr run::OptionRow kRecordOption{
    .name = "record",
    .values = {"FILE"},
    .chooses = true,
    .help = "record to FILE (.gif, .png, a %d PNG sequence, .mp4, .webm, .mkv)",
    .description =
        "Record the run to FILE instead of showing it. The program runs exactly as on screen (the same "
        "frames, waits and fades, the same run for the same --seed) on a virtual clock, as fast as the "
        "machine allows. The extension picks the format: .gif is animated and looping, every frame with "
        "its own 256 colours and at most 50 frames a second; .png is the picture on screen at the end, "
        "as an 8-bit indexed PNG; a name with one %d or %0Nd (%% for a percent sign) gets every picture "
        "that changed, numbered from 0; .mp4 and .mkv (H.264) and .webm (VP9) are made by the ffmpeg "
        "program. The length is given by --seconds or --frames. The recording is written next to FILE "
        "and appears only when complete; on a failure nothing is left behind. An existing FILE is kept "
        "unless --force is given.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      std::string& file = s.host<Config>().file;
      file = std::string(v[0]);
      if (file.empty()) run::usage_error("option " + std::string(option) + " needs a FILE");
    }};

inline constexpr run::OptionRow kStartOption{
    .name = "start",
    .values = {"S"},
    .help = "start recording S seconds of display time into the run (default 0)",
    .description =
        "Start the recording S seconds of display time into the run (0 to 1000000; the "
        "default 0 is the first refresh of the display, which is black while the first scene "
        "fades in). --seconds counts from there; --frames still counts the run's frames from "
        "its start. From 1 on, the first frame of the recording is a picture.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      const std::string copy(v[0]);
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0 ||
          value > 1e6) {
        run::usage_error("option " + std::string(option) + " takes a number of seconds from 0 on, not '" +
                         copy + "'");
      }
      s.host<Config>().start = value;
    }};

inline constexpr run::OptionRow kFpsOption{
    .name = "fps",
    .values = {"N"},
    .help = "frame rate of a video (default 70) or GIF (default: every change, at most 50)",
    .description =
        "Frame rate of a video recording, 1 to 240 (default 70). For a GIF, 1 to 50: one frame "
        "every 1/N s, which makes the file smaller (by default every change of the picture "
        "is a frame, at most 50 a second). PNG has no frame rate.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      s.host<Config>().fps = run::parse_integer<int>(option, v[0], 1, 240);
    }};

inline constexpr run::OptionRow kSizeOption{
    .name = "size",
    .values = {"WxH"},
    .help = "output size",
    .description =
        "Size of the recording. The picture keeps its 4:3 shape, centred on black; video needs even "
        "sizes; 320x200 exactly is the picture pixel for pixel (square pixels, so circles come out "
        "wide). The default is 320x240 for GIF and PNG (the 4:3 shape of the monitor, as the window "
        "shows it) and 1280x960 for video.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      s.host<Config>().size = run::parse_size(option, v[0]);
    }};

inline constexpr run::OptionRow kScaleOption{
    .name = "scale",
    .values = {"N"},
    .help = "output scale",
    .description = "Record at 320N x 240N, N from 1 to 24: the 4:3 picture N times as large.",
    .help_joins_previous = true,
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      s.host<Config>().scale = run::parse_integer<int>(option, v[0], 1, 24);
    }};

inline constexpr const run::OptionRow* kOptions[] = {&kRecordOption, &run::kSecondsOption, &kStartOption,
                                                     &kFpsOption,    &kSizeOption,         &kScaleOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "recorder",
    .named_as = "--record",
    .lacks = "recording (libpng, giflib)",
    .forced_output = true,
    .options = kOptions,
    .check =
        [](const run::Settings& s) {
          if (s.seconds && s.frames)
            run::usage_error("give either --seconds or --frames for --record, not both");
          if (!s.seconds && !s.frames)
            run::usage_error("--record needs the length of the recording: --seconds S or --frames N");
          const Config& config = s.host<Config>();
          if (config.size && config.scale) run::usage_error("give either --size or --scale, not both");
        },
};

// In the recorder's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::recorder
