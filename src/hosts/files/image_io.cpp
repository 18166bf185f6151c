/*
 * Puts a file under its final name only once it is complete, and encodes 8-bit palette pictures
 * with libpng. AtomicFile creates a temporary file beside the target, the caller writes through
 * file(), and commit() flushes, syncs, sets the permissions, closes and renames, in that order. A
 * non-null file_ means the temporary still has to be committed or removed. write_indexed_png only
 * fills and flushes the stream it is given; closing and committing stay with the caller.
 */
#include "hosts/files/image_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "hosts/failure.h"
#include "platform/signals.h"

namespace glimmora::hosts {
namespace {

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

std::string reason(int error) {
  return std::strerror(error);
}

[[noreturn]] void fail(int exit_code, const std::string& what, const std::string& path, int error) {
  throw hosts::Failure(exit_code, what + " " + quoted(path) + ": " + reason(error));
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // missing.
  return lstat(path.c_str(), &st) == 0;
}

mode_t current_umask() {
  // umask() gives the old mask only while setting a new one, so the old one is put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Makes a rename in `folder` durable; a failure here loses nothing that is not already in place.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string folder_of(const std::string& path) {
  // "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out".
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // These errors mean that the call or its flag is not supported here. Others, such as EEXIST, are
  // real answers and go back to the caller.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // The file system cannot rename without replacing: a hard link fails the same way on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // After the link both names lead to the same file, so removing the temporary name leaves the
  // final one in place.
  unlink(from.c_str());
  return 0;
}

}  // namespace

AtomicFile::AtomicFile(std::string path, bool replace_existing)
    : path_(std::move(path)), replace_existing_(replace_existing) {
  if (!replace_existing_ && exists(path_)) {
    throw hosts::Failure(hosts::kExitCantCreate, "cannot create " + quoted(path_) + ": it already exists");
  }
  const auto slash = path_.rfind('/');
  // The slash stays with the folder: "out/a.png" becomes the pattern "out/.a.png.XXXXXX". The same
  // folder means the same file system, without which rename could not move the file in one step.
  // mkostemp writes the chosen name into the buffer, so that has to be writable and end in a zero
  // byte.
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::vector<char> temp(folder.begin(), folder.end());
  const std::string pattern = "." + name + ".XXXXXX";
  temp.insert(temp.end(), pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fail(hosts::kExitCantCreate, "cannot create", path_, errno);
  temp_path_ = temp.data();
  // Should the process have to end at once (a second Ctrl+C), the half-written file goes with it.
  platform::SignalGuard::remove_on_abandon(temp_path_.c_str());
  file_ = fdopen(fd, "wb");
  if (!file_) {
    // Saved first, because close and unlink may change errno.
    const int error = errno;
    close(fd);
    unlink(temp_path_.c_str());
    fail(hosts::kExitCantCreate, "cannot create", path_, error);
  }
}

AtomicFile::~AtomicFile() {
  close_and_remove();
}

std::FILE* AtomicFile::file() {
  return file_;
}

const std::string& AtomicFile::temp_path() const {
  return temp_path_;
}

const std::string& AtomicFile::path() const {
  return path_;
}

void AtomicFile::close_and_remove() {
  // After a commit or a discard there is nothing left to do, so the destructor can call this every
  // time.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(temp_path_.c_str());
  platform::SignalGuard::forget_on_abandon(temp_path_.c_str());
}

void AtomicFile::discard() {
  close_and_remove();
}

void AtomicFile::commit(bool durable) {
  if (!file_) throw hosts::Failure(hosts::kExitSoftware, "file " + quoted(path_) + " was already closed");
  const int fd = fileno(file_);
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    // ferror may report an earlier write whose errno is gone, so EIO stands in when errno is 0.
    const int error = errno != 0 ? errno : EIO;
    close_and_remove();
    fail(hosts::kExitIo, "cannot write", path_, error);
  }
  // EINVAL and EROFS are fsync's answers for a file that does not support syncing, so they do not
  // fail the commit.
  if (durable && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int error = errno;
    close_and_remove();
    fail(hosts::kExitIo, "cannot write", path_, error);
  }
  // mkostemp makes the file readable by its owner alone. With a umask of 022 this gives 0666 &
  // ~022 = 0644.
  if (fchmod(fd, 0666 & ~current_umask()) != 0) {
    const int error = errno;
    close_and_remove();
    fail(hosts::kExitCantCreate, "cannot create", path_, error);
  }
  const int closed = std::fclose(file_);
  // fclose ends the stream even when it fails, so file_ is cleared before the result is looked at.
  // From here close_and_remove() would do nothing, and the failure paths remove the temporary
  // themselves.
  file_ = nullptr;
  if (closed != 0) {
    const int error = errno;
    unlink(temp_path_.c_str());
    platform::SignalGuard::forget_on_abandon(temp_path_.c_str());
    fail(hosts::kExitIo, "cannot write", path_, error);
  }
  int error = 0;
  if (replace_existing_) {
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) error = errno;
  } else {
    error = move_without_replacing(temp_path_, path_);
  }
  platform::SignalGuard::forget_on_abandon(temp_path_.c_str());
  if (error != 0) {
    unlink(temp_path_.c_str());
    if (error == EEXIST) {
      throw hosts::Failure(hosts::kExitCantCreate, "cannot create " + quoted(path_) + ": it already exists");
    }
    fail(hosts::kExitCantCreate, "cannot create", path_, error);
  }
  // The fsync above covers the contents; the new name is an entry in the folder and needs a sync
  // of its own.
  if (durable) sync_folder(folder_of(path_));
}

// --- PNG ---------------------------------------------------------------------------------------------

namespace {

// What the libpng callbacks share: the output and the first failure.
struct PngOutput {
  std::FILE* file = nullptr;
  int error = 0;           // errno of a failed write, 0 when libpng itself failed
  char message[160] = {};  // libpng's message
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(out->message, sizeof out->message, "%s", message);
  // libpng does not allow an error handler to return, so this jumps to the setjmp in
  // write_png_rows.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void on_png_write(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, out->file) != length) {
    // Noted before png_error, which does not come back.
    out->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_png_flush(png_structp png) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fflush(out->file) != 0) {
    out->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The part that libpng may leave by longjmp: no object with a destructor lives here.
bool write_png_rows(png_structp png, png_infop info, const std::uint8_t* pixels, png_uint_32 width,
                    png_uint_32 height, const png_color* palette) {
  // An error in the calls below lands here a second time with a non-zero value and becomes a plain
  // false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * width);
  png_write_end(png, info);
  return true;
}

}  // namespace

void write_indexed_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
                       const platform::Rgb8* palette256) {
  if (width <= 0 || height <= 0) throw hosts::Failure(hosts::kExitSoftware, "PNG image without pixels");
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = png_color{palette256[i].r, palette256[i].g, palette256[i].b};

  PngOutput output;
  output.file = out;
  // Cleared so that a failed write that sets no errno is not reported with an old one.
  errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, on_png_error, on_png_warning);
  if (!png) throw hosts::Failure(hosts::kExitIo, "PNG writer could not start");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw hosts::Failure(hosts::kExitIo, "PNG writer could not start");
  }
  png_set_write_fn(png, &output, on_png_write, on_png_flush);
  const bool written = write_png_rows(png, info, pixels, static_cast<png_uint_32>(width),
                                      static_cast<png_uint_32>(height), palette);
  // Freed before the result is looked at, so the throw below leaks nothing.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    // A failed write is reported with the system's reason, and a failure in libpng itself, where
    // error is still 0, with libpng's message.
    throw hosts::Failure(hosts::kExitIo, output.error != 0
                                             ? reason(output.error)
                                             : std::string("PNG encoding failed: ") + output.message);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    throw hosts::Failure(hosts::kExitIo, reason(errno != 0 ? errno : EIO));
  }
}

}  // namespace glimmora::hosts
