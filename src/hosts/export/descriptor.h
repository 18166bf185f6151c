// Scene export as the command line knows it.
#pragma once

#include <string>

#include "hosts/export/export.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"

// The kinds of file this build writes, as the help and the messages name them.
#ifdef GLIMMORA_EXPORT_PNG
#define GLIMMORA_EXPORT_KINDS ".pgm or .png"
// Pasted into the middle of the option's description, so it starts with the punctuation that goes
// on from "palette indexes" and ends with a full stop.
#define GLIMMORA_EXPORT_PNG_TEXT                                                                         \
  "; one ending in .png is an 8-bit indexed PNG of the indexes with a palette for looking at it (black " \
  "for 0, a hue circle over 1 to 254, grey for 255)."
#else
#define GLIMMORA_EXPORT_KINDS ".pgm"
#define GLIMMORA_EXPORT_PNG_TEXT ". This build writes no PNG files."
#endif

namespace glimmora::hosts::scene_export {

// Keeps the text for code outside this header, since the macro itself is undefined again at the
// end.
inline constexpr char kFileKinds[] = GLIMMORA_EXPORT_KINDS;

inline constexpr run::OptionRow kExportSceneOption{
    .name = "export-scene",
    .values = {"N", "FILE"},
    .chooses = true,
    .section = run::Section::Other,
    .help = "write scene N (0..27) as FILE (" GLIMMORA_EXPORT_KINDS ") and exit",
    .description =
        "Write scene N (0 to 27) as its 320x200 picture of palette indexes, top row first, and exit "
        "with status 0. A FILE ending in .pgm is a binary PGM whose bytes are the palette "
        "indexes" GLIMMORA_EXPORT_PNG_TEXT
        " The file appears only when complete, and an existing file is replaced only on success.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      // The number is parsed before the file name is looked at, so a bad N is reported first. Only
      // an empty FILE is refused here; run() judges its ending, when it chooses the format.
      Config& config = s.host<Config>();
      config.scene = run::parse_integer<int>(option, v[0], 0, 27);
      config.file = std::string(v[1]);
      if (config.file.empty()) {
        run::usage_error("option " + std::string(option) + " needs a FILE ending in " + kFileKinds);
      }
    }};

inline constexpr const run::OptionRow* kOptions[] = {&kExportSceneOption};

// Does not refer to kRunner, so code that only parses options or prints the help can use this
// table without linking the export library.
inline constexpr run::HostDescriptor kDescriptor{
    .name = "export",
    .named_as = "--export-scene",
    .lacks = "scene export (libpng)",
    .runs_program = false,
    .options = kOptions,
};

// In scene export's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::scene_export

#undef GLIMMORA_EXPORT_KINDS
#undef GLIMMORA_EXPORT_PNG_TEXT
