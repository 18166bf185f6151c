#include "hosts/web/trace_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "run/trace.h"

namespace glimmora::hosts::web {
namespace {

// One short event line: {"event":"NAME","FIELD":VALUE,...}\n
class Line {
 public:
  explicit Line(std::string_view event) {
    text("{\"event\":\"");
    text(event);
    text("\"");
  }
  Line& field(std::string_view name, std::int64_t value) {
    text(",\"");
    text(name);
    text("\":");
    const auto r = std::to_chars(buffer_.data() + size_, buffer_.data() + buffer_.size(), value);
    size_ = static_cast<std::size_t>(r.ptr - buffer_.data());
    return *this;
  }
  std::string_view finish() {
    text("}\n");
    return {buffer_.data(), size_};
  }

 private:
  void text(std::string_view s) {
    std::memcpy(buffer_.data() + size_, s.data(), s.size());
    size_ += s.size();
  }
  std::array<char, 160> buffer_{};
  std::size_t size_ = 0;
};

}  // namespace

std::string_view TraceLog::chunk(std::size_t i) const {
  const std::size_t used = i + 1 < chunks_.size() ? kChunk : size_ - i * kChunk;
  return {chunks_[i].get(), used};
}

void TraceLog::append(std::string_view line) {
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

void TraceLog::palette_uploaded(const std::array<platform::Rgb6, 256>& dac) {
  if (full_) return;
  std::string line = run::Trace::upload_line(frame_, dac);
  line += '\n';
  append(line);
}

void TraceLog::probe(dos::Probe event, std::int32_t a, std::int32_t b) {
  const auto frame = static_cast<std::int64_t>(frame_);
  switch (event) {
    case dos::Probe::Start:
      append(Line("start").field("scene", a).finish());
      break;
    case dos::Probe::FrameBegin:
      ++frame_;
      break;
    case dos::Probe::Choice:
      append(Line("choice").field("frame", frame).field("scene", a).field("width", b).finish());
      break;
    case dos::Probe::Switch:
      append(Line("switch").field("frame", frame).finish());
      break;
    case dos::Probe::KeyRead:
      append(Line("key").field("frame", frame).field("code", a).finish());
      break;
    case dos::Probe::End:
      append(Line("end").field("frame", frame).field("status", a).finish());
      break;
  }
}

}  // namespace glimmora::hosts::web
