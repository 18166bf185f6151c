#include "hosts/web/trace_log.h"

#include <algorithm>
#include <cstring>

namespace glimmora::hosts::web {

std::string_view TraceLog::chunk(std::size_t i) const {
  const std::size_t used = i + 1 < chunks_.size() ? kChunk : size_ - i * kChunk;
  return {chunks_[i].get(), used};
}

void TraceLog::put_line(const char* text, std::size_t size) {
  std::string_view line(text, size);
  if (full_ || size_ + line.size() > capacity_) {
    full_ = true;
    return;
  }
  while (!line.empty()) {
    const std::size_t offset = size_ % kChunk;
    if (offset == 0 && size_ / kChunk == chunks_.size()) chunks_.push_back(std::make_unique<char[]>(kChunk));
    const std::size_t n = std::min(line.size(), kChunk - offset);
    std::memcpy(chunks_.back().get() + offset, line.data(), n);
    size_ += n;
    line.remove_prefix(n);
  }
}

}  // namespace glimmora::hosts::web
