#include "system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::system {
namespace {

// What the six random characters of a temporary's name are drawn from.
constexpr char kRandomChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

[[noreturn]] void fail(int exit_code, const std::string& what, const std::string& path, int error) {
  throw Failure(exit_code, what + " " + quoted(path) + ": " + std::strerror(error));
}

[[noreturn]] void not_regular(const std::string& path) {
  throw Failure(kExitCantCreate, quoted(path) + " exists and is not a regular file; choose another name");
}

[[noreturn]] void leads_to_a_stream(const std::string& path) {
  throw Failure(kExitCantCreate,
                quoted(path) +
                    " leads to a stream (a device, a pipe or an open descriptor), where this "
                    "output cannot be written; choose a file name");
}

[[noreturn]] void already_exists(const std::string& path, const std::string& hint) {
  throw Failure(kExitCantCreate, quoted(path) + " already exists" + (hint.empty() ? "" : "; " + hint));
}

// The path up to and including its last '/': what a name in the same folder is put behind.
std::string folder_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string proc_name(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file can be given a name only through /proc/self/fd (without privileges): both must work.
bool can_be_named(int fd) {
  struct stat by_descriptor {};
  struct stat by_name {};
  return ::fstat(fd, &by_descriptor) == 0 && ::stat(proc_name(fd).c_str(), &by_name) == 0 &&
         by_descriptor.st_dev == by_name.st_dev && by_descriptor.st_ino == by_name.st_ino;
}

// The temporary's lock, held for as long as the writer lives (the lock goes with the process, however
// it ends): a hidden temporary whose lock can be taken was left by a run that is gone.
bool lock_for_life(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool same_file(int fd, const std::string& path) {
  struct stat by_descriptor {};
  struct stat by_name {};
  return ::fstat(fd, &by_descriptor) == 0 && ::lstat(path.c_str(), &by_name) == 0 &&
         by_descriptor.st_dev == by_name.st_dev && by_descriptor.st_ino == by_name.st_ino;
}

bool is_random_tail(const std::string& text) {
  return text.size() == 6 && text.find_first_not_of(kRandomChars) == std::string::npos;
}

}  // namespace

void remove_left_behind(const std::string& path) {
  const std::string folder = folder_of(path);
  std::string pattern = hidden_temporary_name(name_of(path), longest_name(folder));
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        is_random_tail(name.substr(prefix.size())))
      found.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : found) {
    const std::string at = folder_prefix(path) + name;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Taken only when no run holds it; and still the file of that name when it is removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, at)) ::unlink(at.c_str());
    ::close(fd);
  }
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int move_without_replacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
#endif
  // The file system cannot rename without replacing: a hard link fails the same way on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

std::size_t longest_name(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string hidden_temporary_name(const std::string& name, std::size_t limit) {
  constexpr std::size_t kAround = 8;  // the leading '.' and ".XXXXXX"
  std::string kept = name;
  if (limit > kAround && kept.size() > limit - kAround) {
    std::size_t cut = limit - kAround;
    // Not in the middle of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return "." + kept + ".XXXXXX";
}

void fill_random(std::string& name) {
  static std::atomic<unsigned> counter{0};
  unsigned char bytes[6] = {};
  if (::getentropy(bytes, sizeof bytes) != 0) {
    const auto seed = static_cast<unsigned long long>(std::time(nullptr)) ^
                      (static_cast<unsigned long long>(::getpid()) << 20) ^
                      (counter.fetch_add(1) * 2654435761u);
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  for (std::size_t i = 0; i < sizeof bytes; ++i)
    name[name.size() - 6 + i] = kRandomChars[bytes[i] % (sizeof kRandomChars - 1)];
}

unsigned new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

namespace {

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The names `path` goes through, itself first, following symbolic links (at most 40), each made
// absolute.
std::vector<std::string> link_chain(const std::string& path) {
  std::vector<std::string> chain;
  std::string at = path;
  if (!starts_with(at, "/")) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {path};
    at = std::string(cwd) + "/" + at;
  }
  for (int hop = 0; hop < 40; ++hop) {
    chain.push_back(at);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string next(target, static_cast<std::size_t>(n));
    at = starts_with(next, "/") ? next : folder_of(at) + "/" + next;
  }
  return chain;
}

bool in_special_tree(const std::string& path) {
  return path == "/dev" || path == "/proc" || starts_with(path, "/dev/") || starts_with(path, "/proc/");
}

bool leads_into_special_tree(const std::string& path) {
  for (const std::string& name : link_chain(path)) {
    if (in_special_tree(name)) return true;
    char real[PATH_MAX];
    if (::realpath(folder_of(name).c_str(), real) && in_special_tree(real)) return true;
  }
  return false;
}

}  // namespace

bool leads_to_stream(const std::string& path) {
  if (leads_into_special_tree(path)) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int own_descriptor(const std::string& path) {
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& name : link_chain(path)) {
    for (const char* prefix : {"/proc/self/fd/", "/dev/fd/", "/proc/thread-self/fd/"}) {
      if (!starts_with(name, prefix) && !starts_with(name, self.c_str())) continue;
      const std::string digits = name.substr(starts_with(name, prefix) ? std::strlen(prefix) : self.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        continue;
      const int fd = std::stoi(digits);
      if (::fcntl(fd, F_GETFD) >= 0) return fd;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) return fd;
  }
  return -1;
}

std::FILE* open_stream(const std::string& path, int* own) {
  const int descriptor = own_descriptor(path);
  if (own) *own = descriptor;
  const int fd = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3)
                                 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (fd >= 0 && !stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

PathKind path_kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

std::optional<FileIdentity> identify(const std::string& path) {
  struct stat folder {};
  if (::stat(folder_of(path).c_str(), &folder) != 0) return std::nullopt;
  FileIdentity id;
  id.folder_device = folder.st_dev;
  id.folder_inode = folder.st_ino;
  id.name = name_of(path);
  struct stat file {};
  if (::stat(path.c_str(), &file) == 0)
    id.file = std::pair<std::uint64_t, std::uint64_t>(file.st_dev, file.st_ino);
  return id;
}

// --- AtomicFile -------------------------------------------------------------------------------------

AtomicFile::AtomicFile(std::string path, bool replace_existing)
    : AtomicFile(std::move(path), Options{.replace = replace_existing}) {}

AtomicFile::AtomicFile(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) not_regular(path_);
  // A name that stands for something else, such as /dev/stdout redirected to a file (difference D49).
  if (leads_into_special_tree(path_)) leads_to_a_stream(path_);
  if (::stat(path_.c_str(), &st) == 0) {
    if (!options_.replace) already_exists(path_, options_.replace_hint);
  }
  const std::string folder = folder_of(path_);
  // Said now rather than when the file is put in place, after all the work.
  if (name_of(path_).size() > longest_name(folder))
    fail(kExitCantCreate, "cannot create", path_, ENAMETOOLONG);
  // What a killed run that wrote this same file left beside it goes first.
  remove_left_behind(path_);
  if (options_.unnamed) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      fail(kExitCantCreate, "cannot create", path_, errno);
    }
    // Locked before it ever has a name (it gets a short-lived one when it replaces a file).
    if (fd >= 0 && can_be_named(fd) && lock_for_life(fd)) {
      file_ = ::fdopen(fd, "wb");
      if (!file_) {
        const int error = errno;
        ::close(fd);
        fail(kExitCantCreate, "cannot create", path_, error);
      }
      unnamed_ = true;
      return;
    }
    if (fd >= 0) ::close(fd);
  }
  open_named(folder, name_of(path_));
}

void AtomicFile::open_named(const std::string& folder, const std::string& name) {
  const std::string pattern = folder_prefix(path_) + hidden_temporary_name(name, longest_name(folder));
  std::string temp;
  int fd = -1;
  // The lock is taken just after the name is made: should another run's clean-up have taken this
  // brand-new file for a leftover in between, the name no longer leads to it and another is made.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = pattern;
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(kExitCantCreate, "cannot create", path_, errno);
    if (!lock_for_life(fd)) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail(kExitCantCreate, "cannot create", path_, error);
    }
    if (same_file(fd, temp)) break;
    ::close(fd);
    fd = -1;
    if (attempt >= 100) fail(kExitCantCreate, "cannot create", path_, EEXIST);
  }
  temp_path_ = temp;
  // Should the process have to end at once (a second Ctrl+C), the half-written file goes with it.
  system::SignalGuard::remove_on_abandon(temp_path_.c_str());
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp_path_.c_str());
    system::SignalGuard::forget_on_abandon(temp_path_.c_str());
    fail(kExitCantCreate, "cannot create", path_, error);
  }
}

AtomicFile::~AtomicFile() {
  close_and_remove();
}

std::FILE* AtomicFile::file() {
  return file_;
}

int AtomicFile::descriptor() const {
  return file_ ? ::fileno(file_) : -1;
}

const std::string& AtomicFile::temp_path() const {
  return temp_path_;
}

const std::string& AtomicFile::path() const {
  return path_;
}

std::string AtomicFile::name_for_child(int child_fd) const {
  return unnamed_ ? proc_name(child_fd) : temp_path_;
}

void AtomicFile::close_and_remove() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!unnamed_) {
    ::unlink(temp_path_.c_str());
    system::SignalGuard::forget_on_abandon(temp_path_.c_str());
  }
}

void AtomicFile::discard() {
  close_and_remove();
}

void AtomicFile::commit(bool durable) {
  if (!file_) throw Failure(kExitSoftware, "file " + quoted(path_) + " was already closed");
  const int fd = ::fileno(file_);
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    const int error = errno != 0 ? errno : EIO;
    close_and_remove();
    fail(kExitIo, "cannot write", path_, error);
  }
  if (durable && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int error = errno;
    close_and_remove();
    fail(kExitIo, "cannot write", path_, error);
  }
  // The target as it is now: still a regular file or nothing, there only if it may be replaced. A file
  // that is replaced keeps its permissions.
  auto mode = static_cast<mode_t>(new_file_mode());
  if (leads_into_special_tree(path_)) {
    close_and_remove();
    leads_to_a_stream(path_);
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || !options_.replace) {
      close_and_remove();
      if (!S_ISREG(st.st_mode)) not_regular(path_);
      already_exists(path_, options_.replace_hint);
    }
    mode = st.st_mode & 0777;
  }
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    close_and_remove();
    fail(kExitCantCreate, "cannot create", path_, error);
  }
  if (unnamed_) {
    place_unnamed();
  } else {
    place_named();
  }
  if (durable) sync_folder(folder_of(path_));
}

void AtomicFile::place_unnamed() {
  const std::string source = proc_name(::fileno(file_));
  int error = 0;
  bool placed = false;
  if (!options_.replace) {
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      placed = true;
    } else {
      error = errno;
    }
  } else {
    // A name is needed to replace a file in one step: a short-lived hidden one, then renamed over it.
    std::string temp =
        folder_prefix(path_) + hidden_temporary_name(name_of(path_), longest_name(folder_of(path_)));
    for (int attempt = 0;; ++attempt) {
      fill_random(temp);
      system::SignalGuard::remove_on_abandon(temp.c_str());
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      error = errno;
      system::SignalGuard::forget_on_abandon(temp.c_str());
      if (error != EEXIST || attempt >= 100) break;
      error = 0;
    }
    if (error == 0) {
      if (::rename(temp.c_str(), path_.c_str()) == 0) {
        placed = true;
      } else {
        error = errno;
        ::unlink(temp.c_str());
      }
      system::SignalGuard::forget_on_abandon(temp.c_str());
    }
  }
  // Closed only now: closing an unnamed file before it has a name would free it.
  const int closed = std::fclose(file_);
  const int close_error = errno;
  file_ = nullptr;
  if (placed && closed != 0) {
    ::unlink(path_.c_str());
    fail(kExitIo, "cannot write", path_, close_error);
  }
  if (error == EEXIST) already_exists(path_, options_.replace_hint);
  if (error != 0) fail(kExitCantCreate, "cannot create", path_, error);
}

void AtomicFile::place_named() {
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) {
    const int error = errno;
    ::unlink(temp_path_.c_str());
    system::SignalGuard::forget_on_abandon(temp_path_.c_str());
    fail(kExitIo, "cannot write", path_, error);
  }
  int error = 0;
  if (options_.replace) {
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) error = errno;
  } else {
    error = move_without_replacing(temp_path_, path_);
  }
  system::SignalGuard::forget_on_abandon(temp_path_.c_str());
  if (error != 0) {
    ::unlink(temp_path_.c_str());
    if (error == EEXIST) already_exists(path_, options_.replace_hint);
    fail(kExitCantCreate, "cannot create", path_, error);
  }
}

}  // namespace glimmora::system
