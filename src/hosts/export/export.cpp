/*
 * Draws one scene on a virtual machine, reads the finished screen back as palette indexes and
 * writes them as PGM or, where built in, PNG. run() checks the scene number and the file name,
 * picks the format from the ending, opens the output, and only then renders, writes and commits.
 * Each failure is thrown as a Failure that carries the exit status, and commit() comes last, so a
 * run that fails on the way puts no file in place.
 */
#include "hosts/export/export.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/SCREEN.h"
#include "core/VIDEO.h"
#include "hosts/export/descriptor.h"
#include "platform/machine.h"
#include "system/atomic_file.h"
#include "system/failure.h"
#ifdef GLIMMORA_EXPORT_PNG
#include "picture/image_io.h"
#endif

namespace glimmora::hosts::scene_export {
namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
using Picture = std::array<std::uint8_t, kWidth * kHeight>;

enum class Format { Pgm, Png };

// Only the text is lowered, so the suffix must be given in lower case: "A.PGM" matches ".pgm". The
// unsigned char matters because std::tolower is undefined for negative values.
bool ends_with_ignoring_case(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
    if (std::tolower(a) != suffix[i]) return false;
  }
  return true;
}

Format format_of(const std::string& file) {
  if (ends_with_ignoring_case(file, ".pgm")) return Format::Pgm;
  if (ends_with_ignoring_case(file, ".png")) return Format::Png;
#ifdef GLIMMORA_EXPORT_PNG
  // Finishes the message to fit kFileKinds: two endings need "neither", a single one "does not".
  const std::string refusal = "' ends in neither";
#else
  const std::string refusal = "' does not";
#endif
  throw system::Failure(system::kExitUsage, "option --export-scene writes " + std::string(kFileKinds) +
                                                " files; '" + file + refusal + " (see 'glimmora --help')");
}

// Draws the scene as the program does, on a machine of its own, and reads the picture off the screen.
Picture render(int scene) {
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  platform::Installed installed(machine);
  // Vopen sets the mode and points both drawing and display at page 0, so what is drawn there is
  // on the visible screen without a Vswitch.
  Vopen(0);
  init_scene();
  gen_scene(static_cast<std::int16_t>(scene));
  return machine.screen().look().pixels;
}

// For looking at an index picture: 0 black, 1 ... 254 once round the hue circle at full brightness,
// 255 grey.
[[maybe_unused]] std::array<platform::Rgb8, 256> viewing_palette() {
  std::array<platform::Rgb8, 256> palette{};
  for (int i = 1; i <= 254; ++i) {
    // Dividing by 254 rather than 253 keeps the last colour from repeating the first. Index 1
    // gives h = 0, pure red; index 128 gives 127 * 6 / 254 = 3, so sector 3 with fall 255, which
    // is cyan; index 254 gives about 5.98 and ends at {255, 0, 6}, just short of red.
    const double h = (i - 1) * 6.0 / 254;  // 0 ... 6, one unit per sixth of the circle
    const int sector = static_cast<int>(h);
    const auto rise = static_cast<std::uint8_t>(std::lround((h - sector) * 255));
    const auto fall = static_cast<std::uint8_t>(255 - rise);
    switch (sector) {
      case 0:
        palette[static_cast<std::size_t>(i)] = {255, rise, 0};
        break;
      case 1:
        palette[static_cast<std::size_t>(i)] = {fall, 255, 0};
        break;
      case 2:
        palette[static_cast<std::size_t>(i)] = {0, 255, rise};
        break;
      case 3:
        palette[static_cast<std::size_t>(i)] = {0, fall, 255};
        break;
      case 4:
        palette[static_cast<std::size_t>(i)] = {rise, 0, 255};
        break;
      default:
        palette[static_cast<std::size_t>(i)] = {255, 0, fall};
        break;
    }
  }
  palette[255] = {128, 128, 128};
  return palette;
}

void write_pgm(std::FILE* out, const Picture& picture, const std::string& file) {
  // The maximum value of 255 in the header means one byte per pixel, so the indexes go out
  // unchanged. The pixels are not tried once the header has failed.
  const bool ok = std::fprintf(out, "P5\n%d %d\n255\n", kWidth, kHeight) > 0 &&
                  std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
  if (!ok) throw system::Failure(system::kExitIo, "cannot write '" + file + "': " + std::strerror(errno));
}

}  // namespace

int run(const Config& config) {
  const int scene = config.scene;
  const std::string& file = config.file;
  if (scene < 0 || scene >= kScenes) {
    throw system::Failure(system::kExitUsage,
                          "option --export-scene takes a scene number from 0 to 27, not '" +
                              std::to_string(scene) + "' (see 'glimmora --help')");
  }
  if (file.empty()) {
    throw system::Failure(system::kExitUsage, "option --export-scene needs a FILE ending in " +
                                                  std::string(kFileKinds) + " (see 'glimmora --help')");
  }
  // Settled before the output is opened, so a refused name creates nothing.
  const Format format = format_of(file);
#ifndef GLIMMORA_EXPORT_PNG
  if (format == Format::Png) {
    throw system::Failure(system::kExitUnavailable,
                          "this build of glimmora writes no PNG files (it was built without libpng); '" +
                              file + "' cannot be written: ask for a .pgm file");
  }
#endif

  // Opened before the scene is drawn, so a place that cannot be written is reported without the
  // work of rendering.
  system::AtomicFile out(file);
  const Picture picture = render(scene);
  if (format == Format::Pgm) {
    write_pgm(out.file(), picture, file);
  } else {
#ifdef GLIMMORA_EXPORT_PNG
    const auto palette = viewing_palette();
    try {
      picture::write_indexed_png(out.file(), picture.data(), kWidth, kHeight, palette.data());
    } catch (const system::Failure& failure) {
      // The PNG writer knows only the stream, so the file's name is put in front here and the exit
      // status is kept.
      throw system::Failure(failure.exit_code(), "cannot write '" + file + "': " + failure.what());
    }
#endif
  }
  out.commit();
  return 0;  // the file is in place (difference D2)
}

const run::HostRunner kRunner{
    .run = [](const run::RunConfig&, const run::Settings& settings) { return run(settings.host<Config>()); }};

}  // namespace glimmora::hosts::scene_export
