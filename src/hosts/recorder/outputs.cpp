#include "hosts/recorder/outputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "hosts/recorder/geometry.h"
#include "hosts/recorder/gif_output.h"
#include "hosts/recorder/png_output.h"
#include "hosts/recorder/png_sequence_output.h"
#include "hosts/recorder/sequence.h"
#include "hosts/recorder/video_output.h"
#include "system/atomic_file.h"

namespace glimmora::hosts::recorder {

namespace {

constexpr int kDefaultFps = 70;

[[noreturn]] void usage(const std::string& message) {
  throw system::Failure(system::kExitUsage, message + " (see 'glimmora --help')");
}

std::string lower_extension(const std::string& file) {
  const auto slash = file.find_last_of('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

void keep_apart(const Config& config, const std::string& option, const std::string& other) {
  if (other.empty()) return;
  const std::optional<system::FileIdentity> them = system::identify(other);
  if (!them) return;  // its folder cannot be used: creating it will say so
  bool same = false;
  if (const std::optional<NumberPattern> pattern = parse_number_pattern(config.file)) {
    const std::string folder = system::folder_of(pattern->name(0));
    NumberPattern names = *pattern;
    names.prefix = system::name_of(pattern->prefix);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && st.st_dev == them->folder_device &&
        st.st_ino == them->folder_inode) {
      same = names.matches(them->name);
    }
    if (!same && them->file) {
      if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
          if (!names.matches(entry->d_name)) continue;
          struct stat picture {};
          const std::string path = folder + "/" + entry->d_name;
          if (stat(path.c_str(), &picture) == 0 && std::pair(picture.st_dev, picture.st_ino) == *them->file) {
            same = true;
            break;
          }
        }
        closedir(dir);
      }
    }
  } else if (const std::optional<system::FileIdentity> ours = system::identify(config.file)) {
    same = *ours == *them;
  }
  if (same) {
    usage("--record " + config.file + " and " + option + " " + other +
          " are the same file; give each output a name of its own");
  }
}

std::unique_ptr<Output> open_output(const Config& options, std::function<bool()> interrupted) {
  const std::string& file = options.file;
  const std::string ext = lower_extension(file);
  const std::optional<NumberPattern> pattern = parse_number_pattern(file);
  const bool video = ext == "mp4" || ext == "webm" || ext == "mkv";
  if (!video && ext != "gif" && ext != "png") {
    usage("--record " + file +
          ": the extension says what to record: .gif, .png (or a numbered .png "
          "sequence with %d), .mp4, .webm or .mkv");
  }
  if (pattern && ext != "png")
    usage("--record " + file + ": a numbered sequence (%d) is written as .png files");
  if (options.fps && !video && (ext != "gif" || pattern)) {
    usage("--fps applies to video (.mp4, .webm, .mkv) and GIF, not to ." + ext);
  }
  if (options.fps && ext == "gif" && *options.fps > 50) {
    usage("--fps for a GIF takes 1 to 50 (its frames last whole hundredths of a second, at least 2), not " +
          std::to_string(*options.fps));
  }

  if (video) {
    const Geometry geometry = choose_geometry(options.size, options.scale, kVideoDefault);
    if (geometry.width % 2 != 0 || geometry.height % 2 != 0) {
      usage("video needs an even width and height, not " + std::to_string(geometry.width) + "x" +
            std::to_string(geometry.height));
    }
    const VideoFormat format = ext == "mp4"    ? VideoFormat::Mp4
                               : ext == "webm" ? VideoFormat::WebM
                                               : VideoFormat::Matroska;
    return open_video(file, options.force, format, geometry, options.fps.value_or(kDefaultFps),
                      std::move(interrupted));
  }
  const Geometry geometry = choose_geometry(options.size, options.scale, kImageDefault);
  if (pattern) return open_png_sequence(file, *pattern, options.force, geometry);
  if (ext == "gif") return open_gif(file, options.force, geometry, options.fps);
  return open_png(file, options.force, geometry);
}

}  // namespace glimmora::hosts::recorder
