#include "hosts/recorder/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "hosts/files/image_io.h"
#include "hosts/recorder/gif.h"
#include "hosts/recorder/png_splice.h"
#include "hosts/recorder/scaler.h"
#include "hosts/recorder/sequence.h"
#include "hosts/recorder/timeline.h"
#include "hosts/recorder/video.h"

namespace glimmora::hosts::recorder {

namespace {

constexpr int kDefaultFps = 70;

[[noreturn]] void usage(const std::string& message) {
  throw hosts::Failure(hosts::kExitUsage, message + " (see 'glimmora --help')");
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

// An existing FILE is replaced only with --force, and never when it is not a plain file.
void check_target(const std::string& path, bool force) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    throw hosts::Failure(hosts::kExitCantCreate,
                         path + " exists and is not a regular file; choose another name");
  }
  if (!force)
    throw hosts::Failure(hosts::kExitCantCreate, path + " already exists; use --force to replace it");
}

std::vector<platform::Rgb8> expand(const std::array<platform::Rgb6, 256>& dac) {
  std::vector<platform::Rgb8> palette(256);
  for (std::size_t i = 0; i < 256; ++i) palette[i] = platform::expand6(dac[i]);
  return palette;
}

// The pixels at the output size.
const std::uint8_t* scaled(const Scaler& scaler, Pixels& pixels) {
  if (scaler.identity()) return pixels.indexes.data();
  if (pixels.scaled.empty()) {
    pixels.scaled.resize(static_cast<std::size_t>(scaler.geometry().width) *
                         static_cast<std::size_t>(scaler.geometry().height));
    scaler.scale(pixels.indexes.data(), pixels.scaled.data());
  }
  return pixels.scaled.data();
}

// A PNG under `name`; write errors name the file.
void write_png(AtomicFile& file, const std::string& name, const std::uint8_t* pixels, const Geometry& g,
               const std::array<platform::Rgb6, 256>& dac) {
  const auto palette = expand(dac);
  try {
    write_indexed_png(file.file(), pixels, g.width, g.height, palette.data());
  } catch (const hosts::Failure& failure) {
    throw hosts::Failure(failure.exit_code(), "cannot write " + name + ": " + failure.what());
  }
}

void give_big_buffer(std::FILE* file) {
  std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

// --- GIF ----------------------------------------------------------------------------------------------
class GifOutput final : public Output {
 public:
  GifOutput(const std::string& path, bool force, const Geometry& geometry)
      : file_(path, force),
        scaler_(geometry),
        writer_((give_big_buffer(file_.file()), file_.file()), geometry.width, geometry.height, path),
        timeline_([this](Picture&& picture, int delay) { write(picture, delay); }) {}

  void change(Ticks start, const Picture& picture) override { timeline_.change(start, picture); }

  void complete(Ticks end, const Picture& /*last*/) override {
    timeline_.finish(end);
    writer_.finish();
  }
  void commit() override { file_.commit(); }

  std::string summary() const override {
    return std::to_string(writer_.frames()) + " frames, " + std::to_string(writer_.total_delay_cs() / 100) +
           "." + std::string(writer_.total_delay_cs() % 100 < 10 ? "0" : "") +
           std::to_string(writer_.total_delay_cs() % 100) + " s";
  }

 private:
  void write(const Picture& picture, int delay) {
    Pixels& pixels = *picture.pixels;
    if (pixels.gif_image_data.empty()) {
      pixels.gif_image_data =
          gif_image_data(scaled(scaler_, pixels), scaler_.geometry().width, scaler_.geometry().height);
    }
    writer_.frame(pixels.gif_image_data, picture.dac, delay);
  }

  AtomicFile file_;
  Scaler scaler_;
  GifWriter writer_;
  GifTimeline<Picture> timeline_;
};

// --- PNG: the picture at the end ------------------------------------------------------------------------
class PngOutput final : public Output {
 public:
  PngOutput(const std::string& path, bool force, const Geometry& geometry)
      : file_(path, force), scaler_(geometry) {}

  void change(Ticks /*start*/, const Picture& /*picture*/) override {}

  void complete(Ticks /*end*/, const Picture& last) override {
    write_png(file_, file_.path(), scaled(scaler_, *last.pixels), scaler_.geometry(), last.dac);
  }
  void commit() override { file_.commit(); }

  std::string summary() const override { return "the last picture"; }

 private:
  AtomicFile file_;
  Scaler scaler_;
};

// --- PNG sequence: every picture --------------------------------------------------------------------
class PngSequenceOutput final : public Output {
 public:
  PngSequenceOutput(const std::string& file, NumberPattern pattern, bool force, const Geometry& geometry)
      : pattern_(std::move(pattern)), force_(force), scaler_(geometry) {
    const auto slash = pattern_.prefix.find_last_of('/');
    folder_ = slash == std::string::npos ? "." : pattern_.prefix.substr(0, slash + 1);
    if (!force) refuse_existing(file);
  }

  ~PngSequenceOutput() override {
    if (finished_) return;
    // An unfinished sequence is taken back whole.
    for (const auto& name : written_) unlink(name.c_str());
  }

  void change(Ticks /*start*/, const Picture& picture) override {
    const std::string name = pattern_.name(written_.size());
    check_target(name, force_);
    // The pixels are compressed once; each picture of them is the same bytes with its own palette.
    Pixels& pixels = *picture.pixels;
    if (!pixels.png) {
      try {
        pixels.png = png_parts(scaled(scaler_, pixels), scaler_.geometry().width, scaler_.geometry().height);
      } catch (const hosts::Failure& failure) {
        throw hosts::Failure(failure.exit_code(), "cannot write " + name + ": " + failure.what());
      }
    }
    assemble_png(*pixels.png, picture.dac, bytes_);
    AtomicFile file(name, force_);
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file.file()) != bytes_.size()) {
      throw hosts::Failure(hosts::kExitIo, "cannot write " + name + ": " + std::strerror(errno));
    }
    // No sync for each of thousands of files: complete() syncs them all at once.
    file.commit(/*durable=*/false);
    written_.push_back(name);
  }

  void complete(Ticks /*end*/, const Picture& /*last*/) override {
    if (written_.empty()) return;
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) {
      const int error = errno;
      if (fd >= 0) close(fd);
      throw hosts::Failure(hosts::kExitIo, "cannot write " + written_.back() + ": " + std::strerror(error));
    }
    close(fd);
  }
  void commit() override { finished_ = true; }

  std::string summary() const override { return std::to_string(written_.size()) + " pictures"; }

 private:
  // Any file already named like one of the sequence stops the recording before it starts.
  void refuse_existing(const std::string& file) const {
    const auto slash = pattern_.prefix.find_last_of('/');
    NumberPattern names = pattern_;
    if (slash != std::string::npos) names.prefix = pattern_.prefix.substr(slash + 1);
    DIR* dir = opendir(folder_.c_str());
    if (!dir) {
      throw hosts::Failure(hosts::kExitCantCreate,
                           "cannot write " + file + ": " + folder_ + ": " + std::strerror(errno));
    }
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      if (names.matches(entry->d_name)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (found) {
      throw hosts::Failure(hosts::kExitCantCreate, "files of the sequence " + file +
                                                       " already exist (such as " + *found +
                                                       "); use --force to replace them");
    }
  }

  NumberPattern pattern_;
  std::string folder_;
  bool force_;
  Scaler scaler_;
  std::vector<std::string> written_;
  std::vector<std::uint8_t> bytes_;
  bool finished_ = false;
};

// --- Video ------------------------------------------------------------------------------------------------
class VideoOutput final : public Output {
 public:
  VideoOutput(const std::string& path, bool force, VideoFormat format, const Geometry& geometry, int fps,
              std::function<bool()> interrupted)
      : path_(path),
        file_(path, force),
        ffmpeg_("ffmpeg",
                ffmpeg_arguments(format, geometry.width, geometry.height, fps, "file:" + file_.temp_path())),
        converter_(geometry),
        frame_(converter_.frame_size()),
        interrupted_(std::move(interrupted)),
        timeline_(fps, [this](const Picture& picture, bool repeat) { write(picture, repeat); }) {}

  void change(Ticks start, const Picture& picture) override { timeline_.change(start, picture); }

  void complete(Ticks end, const Picture& /*last*/) override {
    timeline_.finish(end);
    const std::string why = ffmpeg_.finish();
    if (!why.empty()) throw hosts::Failure(hosts::kExitIo, "ffmpeg could not make " + path_ + ": " + why);
  }
  void commit() override { file_.commit(); }

  std::string summary() const override { return std::to_string(timeline_.frames()) + " frames"; }

 private:
  void write(const Picture& picture, bool repeat) {
    if (!repeat) {
      converter_.convert(picture.pixels->indexes.data(), picture.pixels->serial != serial_, picture.dac,
                         frame_.data());
      serial_ = picture.pixels->serial;
    }
    if (!ffmpeg_.write(frame_.data(), frame_.size(), interrupted_)) {
      if (interrupted_ && interrupted_()) throw hosts::Failure(hosts::kExitIo, "interrupted");
      const std::string why = ffmpeg_.finish();
      throw hosts::Failure(hosts::kExitIo, "ffmpeg stopped while making " + path_ +
                                               (why.empty() ? std::string() : ": " + why));
    }
  }

  std::string path_;
  AtomicFile file_;
  FfmpegProcess ffmpeg_;  // after the file: stopped before the file is taken away
  YuvConverter converter_;
  std::vector<std::uint8_t> frame_;
  std::uint64_t serial_ = 0;
  std::function<bool()> interrupted_;
  VideoTimeline<Picture> timeline_;
};

}  // namespace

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
  if (options.fps && !video) usage("--fps applies to video (.mp4, .webm, .mkv), not to ." + ext);

  if (video) {
    const Geometry geometry = choose_geometry(options.size, options.scale, kVideoDefault);
    if (geometry.width % 2 != 0 || geometry.height % 2 != 0) {
      usage("video needs an even width and height, not " + std::to_string(geometry.width) + "x" +
            std::to_string(geometry.height));
    }
    check_target(file, options.force);
    const VideoFormat format = ext == "mp4"    ? VideoFormat::Mp4
                               : ext == "webm" ? VideoFormat::WebM
                                               : VideoFormat::Matroska;
    return std::make_unique<VideoOutput>(file, options.force, format, geometry,
                                         options.fps.value_or(kDefaultFps), std::move(interrupted));
  }
  const Geometry geometry = choose_geometry(options.size, options.scale, kUnscaled);
  if (pattern) return std::make_unique<PngSequenceOutput>(file, *pattern, options.force, geometry);
  check_target(file, options.force);
  if (ext == "gif") return std::make_unique<GifOutput>(file, options.force, geometry);
  return std::make_unique<PngOutput>(file, options.force, geometry);
}

}  // namespace glimmora::hosts::recorder
