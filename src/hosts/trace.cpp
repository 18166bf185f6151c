#include "hosts/trace.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "hosts/failure.h"

namespace glimmora::hosts {

namespace {
constexpr std::size_t kFileBuffer = 1 << 20;
// The longest line: an upload, with 1536 hex digits and a 20-digit frame number.
constexpr std::size_t kLineCapacity = 1536 + 128;
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

class Trace::Line {
 public:
  explicit Line(const char* event) {
    text("{\"event\":\"");
    text(event);
    text("\"");
  }
  Line& field(const char* name, std::int64_t value) {
    field_name(name);
    const auto r = std::to_chars(buffer_ + size_, buffer_ + kLineCapacity, value);
    size_ = static_cast<std::size_t>(r.ptr - buffer_);
    return *this;
  }
  Line& field(const char* name, std::uint64_t value) {
    field_name(name);
    const auto r = std::to_chars(buffer_ + size_, buffer_ + kLineCapacity, value);
    size_ = static_cast<std::size_t>(r.ptr - buffer_);
    return *this;
  }
  Line& dac(const std::array<platform::Rgb6, 256>& entries) {
    field_name("dac");
    buffer_[size_++] = '"';
    for (const platform::Rgb6& c : entries) {
      for (const std::uint8_t v : {c.r, c.g, c.b}) {
        buffer_[size_++] = kHex[(v >> 4) & 15];
        buffer_[size_++] = kHex[v & 15];
      }
    }
    buffer_[size_++] = '"';
    return *this;
  }
  // Closes the object and the line.
  const char* finish() {
    text("}\n");
    return buffer_;
  }
  std::size_t size() const { return size_; }

 private:
  void text(const char* s) {
    const std::size_t n = std::strlen(s);
    std::memcpy(buffer_ + size_, s, n);
    size_ += n;
  }
  void field_name(const char* name) {
    text(",\"");
    text(name);
    text("\":");
  }

  char buffer_[kLineCapacity];
  std::size_t size_ = 0;
};

Trace::Trace(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    throw hosts::Failure(hosts::kExitCantCreate,
                         "cannot create the trace file '" + path + "': " + std::strerror(errno));
  }
  buffer_ = std::make_unique<char[]>(kFileBuffer);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

void Trace::write(const char* data, std::size_t size) {
  if (failed_ || !file_) return;
  if (std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    error_ = errno;
  }
}

void Trace::start(std::int64_t scene) {
  Line line("start");
  line.field("scene", scene);
  const char* text = line.finish();
  write(text, line.size());
}

void Trace::upload(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac) {
  Line line("upload");
  line.field("frame", frame).dac(dac);
  const char* text = line.finish();
  write(text, line.size());
}

std::string Trace::upload_line(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac) {
  Line line("upload");
  line.field("frame", frame).dac(dac);
  const char* text = line.finish();
  return std::string(text, line.size() - 1);
}

void Trace::choice(std::uint64_t frame, std::int64_t scene, std::int64_t width) {
  Line line("choice");
  line.field("frame", frame).field("scene", scene).field("width", width);
  const char* text = line.finish();
  write(text, line.size());
}

void Trace::page_switch(std::uint64_t frame) {
  Line line("switch");
  line.field("frame", frame);
  const char* text = line.finish();
  write(text, line.size());
}

void Trace::key(std::uint64_t frame, std::int64_t code) {
  Line line("key");
  line.field("frame", frame).field("code", code);
  const char* text = line.finish();
  write(text, line.size());
}

void Trace::end(std::uint64_t frame, std::int64_t status) {
  Line line("end");
  line.field("frame", frame).field("status", status);
  const char* text = line.finish();
  write(text, line.size());
}

void Trace::finish() {
  if (!file_) return;
  if (std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  if (std::ferror(file_) && !failed_) {
    failed_ = true;
    error_ = EIO;
  }
  if (std::fclose(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  file_ = nullptr;
  if (failed_) {
    throw hosts::Failure(hosts::kExitIo,
                         "writing the trace file '" + path_ + "' failed: " + std::strerror(error_));
  }
}

}  // namespace glimmora::hosts
