// Output files that appear under their names only when complete, and the rules every output of a run
// follows: a plain file or nothing, never replaced without being asked, never the same file as another
// output of the run (difference D47).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace glimmora::system {

// A file written under no name of its own and put in place by commit(); until then nothing appears
// under its name, and if it is never committed nothing is left behind.
//
// The temporary is an unnamed file in the folder of `path` (O_TMPFILE), which vanishes with the
// process however it ends, SIGKILL included, and needs no name of its own however long the final
// name is. Where the file system has no unnamed files it is a hidden file ".NAME.XXXXXX" in the same
// folder (NAME shortened to keep within the longest name the folder takes), registered to be removed
// when a signal ends the process at once.
//
// A temporary is locked (flock) for as long as its writer lives, also in the moment an unnamed one
// has a hidden name before it replaces a file; SIGKILL can leave a hidden temporary behind, and the
// next AtomicFile for the same path removes those whose lock nobody holds before anything else.
//
// An existing file at `path` must be a regular file (73 otherwise, with or without replacing); it is
// replaced only with `replace`, keeps its permissions, and a new file gets what the umask allows
// (0666 & ~umask). Failures throw system::Failure with a message that names the file and the reason.
class AtomicFile {
 public:
  struct Options {
    // Replace an existing regular file (else refuse it, before and again at commit).
    bool replace = true;
    // What to say after "... already exists" when not replacing: how to ask for it ("use --force to
    // replace it").
    std::string replace_hint = "use --force to replace it";
    // Allow an unnamed temporary; false forces the hidden named one (for tests of that path).
    bool unnamed = true;
  };

  // Throws system::Failure(kExitCantCreate) when `path` is not a regular file, exists without
  // `replace`, or the temporary cannot be created.
  AtomicFile(std::string path, Options options);
  explicit AtomicFile(std::string path, bool replace_existing = true);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The open temporary file (nullptr after commit or discard), and its descriptor (-1 then).
  std::FILE* file();
  int descriptor() const;
  const std::string& path() const;
  // True when the temporary has no name. Otherwise temp_path() is its name.
  bool unnamed() const { return unnamed_; }
  const std::string& temp_path() const;
  // The name by which a child process that got this file as its descriptor `child_fd` opens it
  // (a child that writes its output to a name, such as ffmpeg).
  std::string name_for_child(int child_fd) const;

  // Flushes, syncs, sets the permissions and puts the file in place. Throws system::Failure(kExitIo)
  // when the data cannot be written out, system::Failure(kExitCantCreate) when it cannot be put in
  // place; either way the temporary is gone afterwards. durable=false leaves out the syncs (for many
  // small files whose writer syncs them together afterwards).
  void commit(bool durable = true);
  // Removes the temporary now.
  void discard();

 private:
  void open_named(const std::string& folder, const std::string& name);
  void close_and_remove();
  void place_unnamed();
  void place_named();

  std::string path_;
  Options options_;
  std::string temp_path_;
  bool unnamed_ = false;
  std::FILE* file_ = nullptr;
};

// Where a file is: its folder (device and inode; on Windows the volume's serial number and the file
// index) and its name in it, and the same two numbers of the file itself when it exists. Two outputs
// are the same file when they name the same entry of the same folder, or when both exist and are the
// same file (a hard or symbolic link to the other).
struct FileIdentity {
  std::uint64_t folder_device = 0;
  std::uint64_t folder_inode = 0;
  std::string name;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file;
  bool same_entry(const FileIdentity& other) const {
    return folder_device == other.folder_device && folder_inode == other.folder_inode && name == other.name;
  }
  bool operator==(const FileIdentity& other) const {
    return same_entry(other) || (file && other.file && *file == *other.file);
  }
};
// nullopt when the folder of `path` cannot be looked at (the file cannot be created there anyway).
std::optional<FileIdentity> identify(const std::string& path);

// The folder part of a path ("." for a bare name) and its last part.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// The longest file name the folder takes (NAME_MAX when it does not say).
std::size_t longest_name(const std::string& folder);

// A hidden name for a temporary next to `name`: "." + name (shortened) + "." + `random` X's filled in
// by the caller, no longer than `limit` bytes.
std::string hidden_temporary_name(const std::string& name, std::size_t limit);

// Sets the last six characters of `name` (which must be "XXXXXX") to random letters and digits.
void fill_random(std::string& name);

// The permissions a new output gets: what the umask allows of 0666.
unsigned new_file_mode();

// Moves `from` to `to` unless `to` exists (then EEXIST), in one step where the file system can.
// Returns 0 or an errno value.
int move_without_replacing(const std::string& from, const std::string& to);

// True when `path` leads to a stream rather than to a file of its own: a FIFO, a device, a socket, or
// a name that leads, itself or through symbolic links, into /dev or /proc (the names of open
// descriptors such as /dev/stdout, which may stand for a redirected regular file). Such a name is
// written in place or not at all: it is never renamed or replaced (difference D49). On Windows: the
// names of devices (NUL, CON, CONOUT$, COM1 ... in any folder, with any extension), "\\.\" paths
// and whatever is not a file on a disk (a named pipe).
bool leads_to_stream(const std::string& path);

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/N, /proc/self/fd/N, through
// links or not, or a name of the same pipe, device or file as standard output or error), or -1.
// Windows has no names for a process's own descriptors: there it is always -1.
int own_descriptor(const std::string& path);

// Opens `path`, which leads to a stream, for writing in place (never truncated, created if missing):
// a duplicate of the process's own descriptor it names, if any, else the name itself. `*own` is set
// to that descriptor, or -1. nullptr with errno set when it cannot be opened.
std::FILE* open_stream(const std::string& path, int* own);

// What `path` leads to now (following symbolic links): nothing that can be looked at, a regular file,
// or something else (a folder, a device, a pipe ...).
enum class PathKind { Missing, Regular, Other };
PathKind path_kind(const std::string& path);

// Removes the hidden temporaries ".NAME.XXXXXX" next to `path` that a run killed outright left (their
// lock is free); those of a run still writing are left alone. Only regular files of this user.
void remove_left_behind(const std::string& path);

// Makes the entries of a folder durable; a failure here loses nothing already in place.
void sync_folder(const std::string& folder);

}  // namespace glimmora::system
