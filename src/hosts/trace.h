// The run's events as JSON Lines, one object per line, in the order they happen.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/frame.h"

namespace glimmora::hosts {

class Trace {
 public:
  // Creates (or truncates) the file; throws hosts::Failure when it cannot be created.
  explicit Trace(const std::string& path);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void start(std::int64_t scene);
  void upload(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac);
  void choice(std::uint64_t frame, std::int64_t scene, std::int64_t width);
  void page_switch(std::uint64_t frame);
  void key(std::uint64_t frame, std::int64_t code);
  void end(std::uint64_t frame, std::int64_t status);

  // Writes out what is buffered and closes the file; throws hosts::Failure when anything could not be
  // written. Called once, after the run.
  void finish();

  // The line of an upload event (without its line end), for tests and tools.
  static std::string upload_line(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac);

 private:
  // Assembles a line in a fixed buffer: no allocation per event.
  class Line;

  void write(const char* data, std::size_t size);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace glimmora::hosts
