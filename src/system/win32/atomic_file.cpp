#include "system/atomic_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "system/failure.h"
#include "system/signals.h"
#include "system/win32/wide.h"

// Windows: the temporary is a hidden file ".NAME.XXXXXX" beside the output, opened without sharing
// its deletion (no other process can remove it while its writer lives) and marked to be deleted when
// its last handle closes, which the system does however the process ends. commit() takes the mark off
// and puts it in place: MoveFileExW for a new file, ReplaceFileW for one it replaces (which keeps the
// replaced file's attributes and permissions) (difference D50).

namespace glimmora::system {

using win32::error_text;
using win32::widen;

namespace {

constexpr char kRandomChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

[[noreturn]] void fail(int exit_code, const std::string& what, const std::string& path, DWORD error) {
  throw Failure(exit_code, what + " " + quoted(path) + ": " + error_text(error));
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

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The path up to and including its last separator (or its drive, "C:"): what a name in the same
// folder is put behind.
std::string folder_prefix(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

bool is_random_tail(const std::string& text) {
  return text.size() == 6 && text.find_first_not_of(kRandomChars) == std::string::npos;
}

// The names Windows keeps for devices in every folder, whatever follows a dot.
bool is_device_name(const std::string& path) {
  std::string name = name_of(path);
  const auto dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$")
    return true;
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// "\\.\NAME" and "//./NAME": the names of devices and pipes.
bool is_device_path(const std::string& path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' &&
         is_separator(path[3]);
}

bool names_a_device(const std::string& path) {
  return is_device_path(path) || is_device_name(path);
}

// Opens `path` for looking at it (no reading or writing), following links; INVALID_HANDLE_VALUE when
// it cannot be. Folders too.
HANDLE open_to_look(const std::string& path) {
  return ::CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool set_delete_on_close(HANDLE file, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

void remove_left_behind(const std::string& path) {
  const std::string pattern = hidden_temporary_name(name_of(path), longest_name(folder_of(path)));
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(widen(folder_prefix(path) + prefix + "??????").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> names;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = win32::narrow(found.cFileName);
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        is_random_tail(name.substr(prefix.size())))
      names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // A temporary whose writer lives cannot be deleted: its writer shares no deletion.
  for (const std::string& name : names) ::DeleteFileW(widen(folder_prefix(path) + name).c_str());
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  return path;
}

int move_without_replacing(const std::string& from, const std::string& to) {
  if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return errno_of(::GetLastError());
}

std::size_t longest_name(const std::string&) {
  // 255 UTF-16 units on every file system of Windows with long names (NTFS, FAT32, exFAT, ReFS); a
  // name's UTF-8 bytes are never fewer. (Asking the volume makes Wine complain on its drives.)
  return 255;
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
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    const auto seed = static_cast<unsigned long long>(std::time(nullptr)) ^
                      (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20) ^
                      (counter.fetch_add(1) * 2654435761u);
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  for (std::size_t i = 0; i < sizeof bytes; ++i)
    name[name.size() - 6 + i] = kRandomChars[bytes[i] % (sizeof kRandomChars - 1)];
}

unsigned new_file_mode() {
  // Windows has no umask: a new file gets what its folder passes on. The answer for a file anyone
  // may read and write, as permission bits.
  return 0666;
}

void sync_folder(const std::string&) {
  // Windows cannot sync a folder; the moves that put files in place are written through instead.
}

bool leads_to_stream(const std::string& path) {
  if (names_a_device(path)) return true;
  const HANDLE file = open_to_look(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool stream = ::GetFileType(file) != FILE_TYPE_DISK;
  ::CloseHandle(file);
  return stream;
}

int own_descriptor(const std::string&) {
  return -1;  // Windows has no names for a process's own descriptors
}

std::FILE* open_stream(const std::string& path, int* own) {
  if (own) *own = -1;
  const std::wstring wide = widen(path);
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    errno = errno_of(::GetLastError());
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "wb");
  if (!stream) ::_close(fd);
  return stream;
}

PathKind path_kind(const std::string& path) {
  if (is_device_name(path)) return PathKind::Other;
  // Not opened: opening a pipe by its name would take one of its ends.
  if (is_device_path(path))
    return ::GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES ? PathKind::Missing
                                                                                : PathKind::Other;
  const HANDLE file = open_to_look(path);
  if (file == INVALID_HANDLE_VALUE) return PathKind::Missing;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!disk || !known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return PathKind::Other;
  return PathKind::Regular;
}

std::optional<FileIdentity> identify(const std::string& path) {
  const auto look = [](const std::string& at) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    const HANDLE file = open_to_look(at);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  };
  const auto folder = look(folder_of(path));
  if (!folder) return std::nullopt;
  FileIdentity id;
  id.folder_device = folder->first;
  id.folder_inode = folder->second;
  id.name = name_of(path);
  id.file = look(path);
  return id;
}

// --- AtomicFile -------------------------------------------------------------------------------------

AtomicFile::AtomicFile(std::string path, bool replace_existing)
    : AtomicFile(std::move(path), Options{.replace = replace_existing}) {}

AtomicFile::AtomicFile(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
  const PathKind kind = path_kind(path_);
  if (kind == PathKind::Other) not_regular(path_);
  // A name that stands for a device (difference D49).
  if (names_a_device(path_)) leads_to_a_stream(path_);
  if (kind == PathKind::Regular && !options_.replace) already_exists(path_, options_.replace_hint);
  const std::string folder = folder_of(path_);
  // Said now rather than when the file is put in place, after all the work.
  if (widen(name_of(path_)).size() > longest_name(folder))
    fail(kExitCantCreate, "cannot create", path_, ERROR_FILENAME_EXCED_RANGE);
  // What a killed run that wrote this same file left beside it goes first.
  remove_left_behind(path_);
  open_named(folder, name_of(path_));
}

void AtomicFile::open_named(const std::string& folder, const std::string& name) {
  const std::string pattern = folder_prefix(path_) + hidden_temporary_name(name, longest_name(folder));
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = pattern;
    fill_random(temp);
    // No FILE_SHARE_DELETE: nobody else removes or renames it while this handle is open.
    file = ::CreateFileW(widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100)
      fail(kExitCantCreate, "cannot create", path_, error);
  }
  temp_path_ = temp;
  // Gone with the last handle, however the process ends; should that mark not hold here, the name is
  // removed if the process has to end at once, and by the next run otherwise.
  set_delete_on_close(file, true);
  system::SignalGuard::remove_on_abandon(temp_path_.c_str());
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDWR | _O_BINARY);
  file_ = fd >= 0 ? ::_fdopen(fd, "w+b") : nullptr;
  if (!file_) {
    const DWORD error = ::GetLastError();
    if (fd >= 0) {
      ::_close(fd);
    } else {
      ::CloseHandle(file);
    }
    ::DeleteFileW(widen(temp_path_).c_str());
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
  return file_ ? ::_fileno(file_) : -1;
}

const std::string& AtomicFile::temp_path() const {
  return temp_path_;
}

const std::string& AtomicFile::path() const {
  return path_;
}

std::string AtomicFile::name_for_child(int) const {
  return temp_path_;
}

void AtomicFile::close_and_remove() {
  if (!file_) return;
  // Marked to be deleted on close already; deleted by name as well, should the mark not have held.
  std::fclose(file_);
  file_ = nullptr;
  ::DeleteFileW(widen(temp_path_).c_str());
  system::SignalGuard::forget_on_abandon(temp_path_.c_str());
}

void AtomicFile::discard() {
  close_and_remove();
}

void AtomicFile::commit(bool durable) {
  if (!file_) throw Failure(kExitSoftware, "file " + quoted(path_) + " was already closed");
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file_)));
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    const int error = errno != 0 ? errno : EIO;
    close_and_remove();
    throw Failure(kExitIo, "cannot write " + quoted(path_) + ": " + std::strerror(error));
  }
  if (durable && !::FlushFileBuffers(handle)) {
    const DWORD error = ::GetLastError();
    close_and_remove();
    fail(kExitIo, "cannot write", path_, error);
  }
  // The target as it is now: still a regular file or nothing, there only if it may be replaced.
  if (names_a_device(path_)) {
    close_and_remove();
    leads_to_a_stream(path_);
  }
  const PathKind kind = path_kind(path_);
  if (kind == PathKind::Other || (kind == PathKind::Regular && !options_.replace)) {
    close_and_remove();
    if (kind == PathKind::Other) not_regular(path_);
    already_exists(path_, options_.replace_hint);
  }
  place_named();
  if (durable) sync_folder(folder_of(path_));
}

void AtomicFile::place_unnamed() {
  // Windows has no unnamed files: every temporary is a named one.
  place_named();
}

void AtomicFile::place_named() {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file_)));
  // No longer hidden, and no longer to be deleted: from here on it is the output.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  if (!set_delete_on_close(handle, false)) {
    const DWORD error = ::GetLastError();
    close_and_remove();
    fail(kExitCantCreate, "cannot create", path_, error);
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  const std::wstring temp = widen(temp_path_);
  const std::wstring target = widen(path_);
  if (closed != 0) {
    const int error = errno;
    ::DeleteFileW(temp.c_str());
    system::SignalGuard::forget_on_abandon(temp_path_.c_str());
    throw Failure(kExitIo, "cannot write " + quoted(path_) + ": " + std::strerror(error));
  }
  DWORD error = 0;
  if (!options_.replace) {
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) error = ::GetLastError();
  } else if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr)) {
    error = 0;
  } else {
    // Nothing to replace (or a replacement the volume cannot do): a plain move over it.
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      error = ::GetLastError();
  }
  system::SignalGuard::forget_on_abandon(temp_path_.c_str());
  if (error != 0) {
    ::DeleteFileW(temp.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
      already_exists(path_, options_.replace_hint);
    fail(kExitCantCreate, "cannot create", path_, error);
  }
}

}  // namespace glimmora::system
