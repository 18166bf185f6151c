// Writing image files: a file that appears only when complete, and 8-bit indexed PNG.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/frame.h"

namespace glimmora::hosts {

// A file that appears under its final name only when complete: written to a temporary file in the same
// folder (mkstemp), renamed into place by commit(); the temporary is removed if never committed.
// Permissions are what the umask allows for a new file (0666 & ~umask), not owner-only.
// Failures throw hosts::Failure with a message that names the file and the system's reason.
class AtomicFile {
 public:
  // replace_existing=false: throws hosts::Failure(kExitCantCreate) if `path` already exists (checked at
  // construction and again at commit, without clobbering a file that appeared in between).
  // Throws hosts::Failure(kExitCantCreate) when the temporary file cannot be created.
  explicit AtomicFile(std::string path, bool replace_existing = true);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The open temporary file (nullptr after commit or discard).
  std::FILE* file();
  const std::string& temp_path() const;
  const std::string& path() const;
  // Flushes, syncs, sets the permissions and moves the file into place. Throws hosts::Failure(kExitIo)
  // when the data cannot be written out, hosts::Failure(kExitCantCreate) when it cannot be put in place;
  // either way the temporary file is gone afterwards. durable=false leaves out the syncs (for many
  // small files whose writer syncs them together afterwards).
  void commit(bool durable = true);
  // Removes the temporary file now.
  void discard();

 private:
  void close_and_remove();

  std::string path_;
  std::string temp_path_;
  bool replace_existing_;
  std::FILE* file_ = nullptr;
};

// Writes an 8-bit indexed PNG (pixels row by row, top row first, one palette index per byte) with the
// given 256-colour palette, and flushes it; throws hosts::Failure(kExitIo) on a write error. `out` has
// no name here, so the message is the reason alone (e.g. "No space left on device"): callers put the
// file's name in front.
void write_indexed_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
                       const platform::Rgb8* palette256);

}  // namespace glimmora::hosts
