// The run's events as JSON Lines, one object per line, in the order they happen.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/frame.h"
#include "system/atomic_file.h"

namespace glimmora::run {

// What Trace(path, replace) would refuse, said before anything starts (a window opens, a terminal
// changes its modes): an existing file without `replace`, or something that is neither a file nor a
// pipe or device. Throws system::Failure(kExitCantCreate). The file itself checks again when it is made
// and when it is put in place.
void check_trace(const std::string& path, bool replace);

class Trace {
 public:
  // Starts the file, which appears only when commit() puts it in place, as every output does: an
  // existing file is replaced only with `replace`. A pipe or a character device (a named pipe,
  // /dev/stderr, a shell's >(tool)) is a stream instead, written as the run goes. Anything else that
  // exists is refused. Throws system::Failure when it cannot be created.
  explicit Trace(const std::string& path, bool replace = false);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void start(std::int64_t scene);
  void upload(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac);
  void choice(std::uint64_t frame, std::int64_t scene, std::int64_t width);
  void page_switch(std::uint64_t frame);
  void key(std::uint64_t frame, std::int64_t code);
  void end(std::uint64_t frame, std::int64_t status);

  // Writes out what is buffered; throws system::Failure when anything could not be written. Called once,
  // after the run.
  void finish();
  // Puts the finished file in place (see AtomicFile::commit).
  void commit();

  // The line of an upload event (without its line end), for tests and tools.
  static std::string upload_line(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac);

 private:
  // Assembles a line in a fixed buffer: no allocation per event.
  class Line;

  void write(const char* data, std::size_t size);
  std::FILE* out();

  std::string path_;
  std::unique_ptr<char[]> buffer_;  // before the file, which may use it until it goes
  std::optional<system::AtomicFile> file_;
  std::FILE* stream_ = nullptr;  // a pipe or device instead
  // The stream is standard output itself (/dev/stdout): each event follows what the program wrote
  // there before it.
  bool follows_stdout_ = false;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace glimmora::run
