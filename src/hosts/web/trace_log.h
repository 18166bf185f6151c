// The run's trace kept in memory, in the JSON Lines of the trace file (one event per line, in the
// order they happen), for the page's scripts to read. It keeps at most `capacity` bytes: a run left
// on for hours stops recording rather than filling the browser's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "run/trace.h"

namespace glimmora::hosts::web {

class TraceLog final : public run::TraceEncoder {
 public:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} << 20;

  explicit TraceLog(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The text so far, in pieces of at most kChunk bytes each.
  std::size_t chunks() const { return chunks_.size(); }
  std::string_view chunk(std::size_t i) const;
  std::size_t size() const { return size_; }
  // True once an event was left out for want of room (and every one after it).
  bool full() const { return full_; }

 private:
  void put_line(const char* text, std::size_t size) override;

  std::size_t capacity_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t size_ = 0;
  bool full_ = false;
};

}  // namespace glimmora::hosts::web
