#include "hosts/recorder/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "hosts/recorder/gif.h"
#include "hosts/recorder/png_splice.h"
#include "hosts/recorder/scaler.h"
#include "hosts/recorder/sequence.h"
#include "hosts/recorder/timeline.h"
#include "hosts/recorder/video.h"
#include "picture/image_io.h"
#include "system/atomic_file.h"
#include "system/signals.h"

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
void write_png(system::AtomicFile& file, const std::string& name, const std::uint8_t* pixels,
               const Geometry& g, const std::array<platform::Rgb6, 256>& dac) {
  const auto palette = expand(dac);
  try {
    picture::write_indexed_png(file.file(), pixels, g.width, g.height, palette.data());
  } catch (const system::Failure& failure) {
    throw system::Failure(failure.exit_code(), "cannot write " + name + ": " + failure.what());
  }
}

void give_big_buffer(std::FILE* file) {
  std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

// --- GIF ----------------------------------------------------------------------------------------------
class GifOutput final : public Output {
 public:
  // With `fps`, the picture is taken every 1/fps s (as a video's frames are), and a frame starts
  // only where that picture differs; without, every change starts one.
  GifOutput(const std::string& path, bool force, const Geometry& geometry, std::optional<int> fps)
      : file_(path, force),
        scaler_(geometry),
        writer_((give_big_buffer(file_.file()), file_.file()), geometry.width, geometry.height, path),
        timeline_([this](Picture&& picture, int delay) { write(picture, delay); }) {
    if (fps) {
      sampler_.emplace(*fps, [this, rate = *fps](const Picture& picture, bool repeat) {
        if (!repeat) timeline_.change(video_frame_time(sampled_, rate), picture);
        ++sampled_;
      });
    }
  }

  void change(Ticks start, const Picture& picture) override {
    if (sampler_) {
      sampler_->change(start, picture);
    } else {
      timeline_.change(start, picture);
    }
  }

  void complete(Ticks end, const Picture& /*last*/) override {
    if (sampler_) sampler_->finish(end);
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

  system::AtomicFile file_;
  Scaler scaler_;
  GifWriter writer_;
  GifTimeline<Picture> timeline_;
  std::optional<VideoTimeline<Picture>> sampler_;
  std::int64_t sampled_ = 0;  // frames the sampler has given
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
  system::AtomicFile file_;
  Scaler scaler_;
};

// --- PNG sequence: every picture --------------------------------------------------------------------
// The pictures are written to a hidden folder next to them and moved in together once the recording is
// complete. The old sequence, the files whose names the pattern makes, is replaced as a whole then, and
// only then: those the new one has again are replaced, the others removed. Files with other names are
// left alone.
class PngSequenceOutput final : public Output {
 public:
  PngSequenceOutput(const std::string& file, const NumberPattern& pattern, bool force,
                    const Geometry& geometry)
      : file_(file), folder_(system::folder_of(pattern.name(0))), force_(force), scaler_(geometry) {
    names_ = pattern;
    names_.prefix = system::name_of(pattern.prefix);
    shown_folder_ = pattern.prefix.substr(0, pattern.prefix.size() - names_.prefix.size());
    if (names_.name(0).size() > system::longest_name(folder_)) {
      throw system::Failure(system::kExitCantCreate,
                            "cannot create " + final_path(0) + ": " + std::strerror(ENAMETOOLONG));
    }
    // What a killed run left of this same sequence is dealt with first.
    finish_left_behind();
    old_sequence();  // refuses what may not be replaced
    std::string temp = hidden_folder_prefix() + "XXXXXX";
    if (!mkdtemp(temp.data())) {
      throw system::Failure(system::kExitCantCreate, "cannot write " + file + ": " + std::strerror(errno));
    }
    temp_ = temp;
    // Should the process have to end at once, the pictures go with it.
    system::SignalGuard::remove_folder_on_abandon(temp_.c_str());
    // The folder's mark, locked for as long as this run lives: another run knows it is in use.
    mark_fd_ = open(mark(temp_, kRecordingMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark_fd_ < 0 || flock(mark_fd_, LOCK_EX) != 0) {
      throw system::Failure(system::kExitCantCreate, "cannot write " + file + ": " + std::strerror(errno));
    }
  }

  ~PngSequenceOutput() override {
    if (temp_.empty()) return;
    // An unfinished sequence is taken back whole.
    unlink(mark(temp_, kCommitMark).c_str());
    for (std::uint64_t n = 0; n < written_; ++n) unlink(in_temp(n).c_str());
    unlink(mark(temp_, kRecordingMark).c_str());
    if (mark_fd_ >= 0) close(mark_fd_);
    rmdir(temp_.c_str());
    system::SignalGuard::forget_folder_on_abandon(temp_.c_str());
  }

  void change(Ticks /*start*/, const Picture& picture) override {
    const std::string name = final_path(written_);
    // The pixels are compressed once; each picture of them is the same bytes with its own palette.
    Pixels& pixels = *picture.pixels;
    if (!pixels.png) {
      try {
        pixels.png = png_parts(scaled(scaler_, pixels), scaler_.geometry().width, scaler_.geometry().height);
      } catch (const system::Failure& failure) {
        throw system::Failure(failure.exit_code(), "cannot write " + name + ": " + failure.what());
      }
    }
    assemble_png(*pixels.png, picture.dac, bytes_);
    const int fd = open(in_temp(written_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      throw system::Failure(system::kExitCantCreate, "cannot create " + name + ": " + std::strerror(errno));
    ++written_;  // from now on it is taken back with the others
    const std::uint8_t* data = bytes_.data();
    std::size_t left = bytes_.size();
    while (left > 0) {
      const ssize_t n = write(fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        close(fd);
        throw system::Failure(system::kExitIo, "cannot write " + name + ": " + std::strerror(error));
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    // No sync for each of thousands of files: complete() syncs them all at once.
    if (close(fd) != 0)
      throw system::Failure(system::kExitIo, "cannot write " + name + ": " + std::strerror(errno));
  }

  void complete(Ticks /*end*/, const Picture& /*last*/) override {
    if (written_ == 0) return;
    const int fd = open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) {
      const int error = errno;
      if (fd >= 0) close(fd);
      throw system::Failure(system::kExitIo,
                            "cannot write " + final_path(written_ - 1) + ": " + std::strerror(error));
    }
    close(fd);
  }

  void commit() override {
    // All of it or, should a signal come, none of it yet: signals wait until the sequence is in place.
    const system::SignalGuard::Hold hold;
    const std::vector<std::string> old = old_sequence();
    // From the commit mark on, the replacement is decided: a run killed (SIGKILL) while the pictures
    // are moved in leaves the rest with this mark, and the next run of the same sequence finishes it.
    write_commit_mark();
    for (std::uint64_t n = 0; n < written_; ++n) {
      const std::string from = in_temp(n);
      const std::string to = final_path(n);
      int error = 0;
      if (force_) {
        // A picture that replaces one keeps its permissions.
        struct stat st {};
        if (stat(to.c_str(), &st) == 0) chmod(from.c_str(), st.st_mode & 0777);
        if (rename(from.c_str(), to.c_str()) != 0) error = errno;
      } else {
        error = system::move_without_replacing(from, to);
      }
      if (error != 0) {
        unlink(mark(temp_, kCommitMark).c_str());
        // Without --force nothing was replaced: what was moved in goes again.
        if (!force_) {
          for (std::uint64_t k = 0; k < n; ++k) unlink(final_path(k).c_str());
        }
        if (error == EEXIST) {
          throw system::Failure(system::kExitCantCreate,
                                to + " appeared while the sequence was recorded; nothing was written");
        }
        throw system::Failure(system::kExitCantCreate, "cannot create " + to + ": " + std::strerror(error));
      }
    }
    // The rest of the old sequence, beyond the end of the new one.
    for (const std::string& name : old) {
      std::uint64_t n = 0;
      const std::string digits =
          name.substr(names_.prefix.size(), name.size() - names_.prefix.size() - names_.suffix.size());
      std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (n >= written_) unlink((folder_ + "/" + name).c_str());
    }
    unlink(mark(temp_, kCommitMark).c_str());
    unlink(mark(temp_, kRecordingMark).c_str());
    close(mark_fd_);
    mark_fd_ = -1;
    rmdir(temp_.c_str());
    system::SignalGuard::forget_folder_on_abandon(temp_.c_str());
    temp_.clear();
    system::sync_folder(folder_);
  }

  std::string summary() const override { return std::to_string(written_) + " pictures"; }

 private:
  // The marks in a hidden folder of ours: the recording one, there from the start and locked while its
  // run lives, and the commit one, which holds the number of pictures and whether old ones are replaced.
  // Their names are not names of the sequence (they start with ".glimmora-").
  static constexpr const char* kRecordingMark = ".glimmora-recording";
  static constexpr const char* kCommitMark = ".glimmora-commit";
  static std::string mark(const std::string& folder, const char* name) { return folder + "/" + name; }

  // The hidden folder's name but for its last six characters: the same for every run of this sequence.
  std::string hidden_folder_prefix() const {
    const auto slash = file_.find_last_of('/');
    std::string name = (slash == std::string::npos ? std::string() : file_.substr(0, slash + 1)) +
                       system::hidden_temporary_name(system::name_of(file_), system::longest_name(folder_));
    return name.substr(0, name.size() - 6);
  }

  void write_commit_mark() {
    const std::string text = std::to_string(written_) + (force_ ? " replace\n" : " keep\n");
    const std::string partial = mark(temp_, ".glimmora-commit-partial");
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!written || rename(partial.c_str(), mark(temp_, kCommitMark).c_str()) != 0) {
      const int error = errno;
      unlink(partial.c_str());
      throw system::Failure(system::kExitIo, "cannot write " + file_ + ": " + std::strerror(error));
    }
    system::sync_folder(temp_);
  }

  // Hidden folders of this sequence that a killed run left (those of a run still going are locked and
  // left alone): a replacement decided (the commit mark) is finished, the pictures of a recording that
  // never got that far are removed.
  void finish_left_behind() const {
    const std::string prefix = system::name_of(hidden_folder_prefix());
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return;  // said by old_sequence()
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
        found.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : found) {
      const std::string path = folder_ + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
      const int lock = open(mark(path, kRecordingMark).c_str(), O_RDONLY | O_CLOEXEC);
      if (lock < 0) continue;  // not one of ours
      if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);  // a run that is still going
        continue;
      }
      finish_or_remove(path);
      close(lock);
    }
  }

  void finish_or_remove(const std::string& path) const {
    std::uint64_t count = 0;
    bool replace = false;
    bool decided = false;
    if (FILE* f = std::fopen(mark(path, kCommitMark).c_str(), "re")) {
      char word[16] = "";
      unsigned long long n = 0;
      decided = std::fscanf(f, "%llu %15s", &n, word) == 2;
      count = n;
      replace = std::strcmp(word, "replace") == 0;
      std::fclose(f);
    }
    std::vector<std::string> pictures;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (names_.matches(entry->d_name)) pictures.emplace_back(entry->d_name);
      }
      closedir(dir);
    }
    bool kept = false;
    if (decided) {
      for (const std::string& name : pictures) {
        const std::string from = path + "/" + name;
        const std::string to = folder_ + "/" + name;
        const int error = replace ? (rename(from.c_str(), to.c_str()) == 0 ? 0 : errno)
                                  : system::move_without_replacing(from, to);
        kept = kept || error != 0;
      }
      if (replace) {
        for (const std::string& name : old_names()) {
          std::uint64_t n = 0;
          const std::string digits =
              name.substr(names_.prefix.size(), name.size() - names_.prefix.size() - names_.suffix.size());
          std::from_chars(digits.data(), digits.data() + digits.size(), n);
          if (n >= count) unlink((folder_ + "/" + name).c_str());
        }
      }
      system::sync_folder(folder_);
      if (kept) {
        std::fprintf(stderr,
                     "glimmora: %s: a run that was killed while it put its %llu pictures in place left some "
                     "that cannot be moved in; they are in %s\n",
                     system::printable(file_).c_str(), static_cast<unsigned long long>(count),
                     system::printable(path).c_str());
      } else {
        std::fprintf(stderr,
                     "glimmora: %s: finished putting in place the %llu pictures of a run that was killed "
                     "while it did\n",
                     system::printable(file_).c_str(), static_cast<unsigned long long>(count));
      }
    } else {
      for (const std::string& name : pictures) unlink((path + "/" + name).c_str());
    }
    if (kept) return;  // what could not be moved in stays where it is
    unlink(mark(path, ".glimmora-commit-partial").c_str());
    unlink(mark(path, kCommitMark).c_str());
    unlink(mark(path, kRecordingMark).c_str());
    rmdir(path.c_str());
  }

  // The names of the sequence now in the folder, sorted.
  std::vector<std::string> old_names() const {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (names_.matches(entry->d_name)) found.emplace_back(entry->d_name);
      }
      closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string in_temp(std::uint64_t n) const { return temp_ + "/" + names_.name(n); }
  // As FILE names it ("shot001.png" or "out/shot001.png").
  std::string final_path(std::uint64_t n) const { return shown_folder_ + names_.name(n); }

  // The names of the old sequence in the folder. Throws when one is not a regular file, and without
  // --force when there is any.
  std::vector<std::string> old_sequence() const {
    DIR* dir = opendir(folder_.c_str());
    if (!dir) {
      throw system::Failure(system::kExitCantCreate,
                            "cannot write " + file_ + ": " + folder_ + ": " + std::strerror(errno));
    }
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      if (names_.matches(entry->d_name)) found.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
      struct stat st {};
      const std::string path = shown_folder_ + name;
      if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw system::Failure(system::kExitCantCreate,
                              "'" + path + "' exists and is not a regular file; choose another name");
      }
    }
    if (!found.empty() && !force_) {
      throw system::Failure(system::kExitCantCreate, "files of the sequence " + file_ +
                                                         " already exist (such as " + found.front() +
                                                         "); use --force to replace them");
    }
    return found;
  }

  std::string file_;
  std::string folder_;        // for the system: "." for none
  std::string shown_folder_;  // as FILE gives it: "" for none, else ending in '/'
  NumberPattern names_;       // the names in the folder
  bool force_;
  Scaler scaler_;
  std::string temp_;  // the hidden folder the pictures are written to
  int mark_fd_ = -1;  // its recording mark, locked
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// --- Video ------------------------------------------------------------------------------------------------
class VideoOutput final : public Output {
 public:
  VideoOutput(const std::string& path, bool force, VideoFormat format, const Geometry& geometry, int fps,
              std::function<bool()> interrupted)
      : path_(path),
        file_(path, force),
        // ffmpeg writes into our temporary through a descriptor of its own: an unnamed one goes with
        // both processes, and ffmpeg opens it again by name to move the index to the front.
        ffmpeg_("ffmpeg",
                ffmpeg_arguments(format, geometry.width, geometry.height, fps,
                                 "file:" + file_.name_for_child(kOutputDescriptor)),
                file_.descriptor(), kOutputDescriptor),
        converter_(geometry),
        frame_(converter_.frame_size()),
        interrupted_(std::move(interrupted)),
        timeline_(fps, [this](const Picture& picture, bool repeat) { write(picture, repeat); }) {}

  void change(Ticks start, const Picture& picture) override { timeline_.change(start, picture); }

  void complete(Ticks end, const Picture& /*last*/) override {
    timeline_.finish(end);
    const std::string why = ffmpeg_.finish();
    if (!why.empty())
      throw system::Failure(system::kExitIo, "ffmpeg could not make " + path_ + ": " + named(why));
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
      if (interrupted_ && interrupted_()) throw system::Failure(system::kExitIo, "interrupted");
      const std::string why = ffmpeg_.finish();
      throw system::Failure(system::kExitIo, "ffmpeg stopped while making " + path_ +
                                                 (why.empty() ? std::string() : ": " + named(why)));
    }
  }

  // ffmpeg's words, with the name it was given for the file replaced by the file's own.
  std::string named(std::string why) const {
    for (const std::string& alias :
         {"file:" + file_.name_for_child(kOutputDescriptor), file_.name_for_child(kOutputDescriptor)}) {
      for (auto at = why.find(alias); at != std::string::npos; at = why.find(alias, at + path_.size())) {
        why.replace(at, alias.size(), path_);
      }
    }
    return why;
  }

  static constexpr int kOutputDescriptor = 3;

  std::string path_;
  system::AtomicFile file_;
  FfmpegProcess ffmpeg_;  // after the file: stopped before the file is taken away
  YuvConverter converter_;
  std::vector<std::uint8_t> frame_;
  std::uint64_t serial_ = 0;
  std::function<bool()> interrupted_;
  VideoTimeline<Picture> timeline_;
};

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
    return std::make_unique<VideoOutput>(file, options.force, format, geometry,
                                         options.fps.value_or(kDefaultFps), std::move(interrupted));
  }
  const Geometry geometry = choose_geometry(options.size, options.scale, kImageDefault);
  if (pattern) return std::make_unique<PngSequenceOutput>(file, *pattern, options.force, geometry);
  if (ext == "gif") return std::make_unique<GifOutput>(file, options.force, geometry, options.fps);
  return std::make_unique<PngOutput>(file, options.force, geometry);
}

}  // namespace glimmora::hosts::recorder
