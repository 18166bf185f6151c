#include "hosts/recorder/png_sequence_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/recorder/output_pictures.h"
#include "hosts/recorder/png_splice.h"
#include "system/signals.h"

namespace glimmora::hosts::recorder {
namespace {

class PngSequenceOutput final : public Output {
 public:
  PngSequenceOutput(const std::string& file, const NumberPattern& pattern, bool force,
                    const Geometry& geometry)
      : file_(file),
        folder_(system::folder_of(pattern.name(0))),
        force_(force),
        scaler_(index_scaler(geometry)) {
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
        pixels.png = png_parts(scaled(scaler_, pixels), scaler_.width(), scaler_.height());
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
  picture::IndexScaler scaler_;
  std::string temp_;  // the hidden folder the pictures are written to
  int mark_fd_ = -1;  // its recording mark, locked
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Output> open_png_sequence(const std::string& file, const NumberPattern& pattern, bool force,
                                          const Geometry& geometry) {
  return std::make_unique<PngSequenceOutput>(file, pattern, force, geometry);
}

}  // namespace glimmora::hosts::recorder
