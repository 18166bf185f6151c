// The options that more than one host takes, and the checks of options that every run takes.
#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::run {

// The table of words in apply decides what is accepted, while help and description only tell the
// user, so a new mode has to be added in all three.
const OptionRow kScaleModeOption{
    .name = "scale-mode",
    .values = {"MODE"},
    .section = Section::Picture,
    .help = "sharp (default), smooth or nearest",
    .description =
        "How the 320x200 picture is scaled to the screen. It always keeps the 4:3 shape it had on a "
        "monitor of its time (pixels 1.2 times taller than wide), as large as fits and centred on black. "
        "sharp, the default, scales by the largest whole number with nearest-neighbour and then "
        "smoothly to the exact size: sharp without shimmer. smooth scales smoothly all the way, nearest "
        "with nearest-neighbour all the way.",
    .apply = [](Settings& s, std::string_view option, OptionValues v) {
      using picture::ScaleMode;
      // Exactly one value is named in the row, so v[0] is the whole of it; "smooth" stores
      // ScaleMode::Smooth.
      s.scale_mode = parse_choice<ScaleMode>(
          option, v[0],
          {{"sharp", ScaleMode::Sharp}, {"smooth", ScaleMode::Smooth}, {"nearest", ScaleMode::Nearest}});
    }};

// Display time is counted in frames, not by the wall clock: 10 seconds at 70.086 frames a second
// are about 701 frames.
const OptionRow kSecondsOption{
    .name = "seconds",
    .values = {"S"},
    .section = Section::Picture,
    .help = "length of the recording (or the flash report) in seconds of display time",
    .description =
        "Record (or measure) S seconds of display time; the display runs at the 70.086 frames a "
        "second of the original display mode.",
    .apply = [](Settings& s, std::string_view option, OptionValues v) {
      s.seconds = parse_seconds(option, v[0]);
    }};

// Needs both options already read into the settings, so it belongs after the last one; their order
// on the command line then makes no difference. Either one alone passes.
void check_stay(const Settings& s) {
  if (s.stay && s.seed) usage_error("--stay picks its own seed: give either --stay or --seed");
}

}  // namespace glimmora::run
