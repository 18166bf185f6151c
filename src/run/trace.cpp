/*
 * Turns the run's probes and palette uploads into JSON lines and writes them to a file or a
 * stream. An event is assembled in a Line and goes through put() to put_line(), which remembers
 * the first failure instead of throwing. finish() flushes and throws for that failure; commit()
 * then puts the file in place or closes the stream. So finish() has to come before commit().
 */
#include "run/trace.h"

#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstring>

#include "system/failure.h"

namespace glimmora::run {

namespace {
constexpr std::size_t kFileBuffer = 1 << 20;
// The longest line: an upload, with 1536 hex digits and a 20-digit frame number.
constexpr std::size_t kLineCapacity = 1536 + 128;
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

// Appends to a fixed buffer without checking the room in text() or dac(), so every line must fit
// kLineCapacity: the longest upload takes 1536 digits and 57 other characters, 1593 of 1664.
class TraceEncoder::Line {
 public:
  explicit Line(const char* event) {
    text("{\"event\":\"");
    text(event);
    text("\"");
  }
  // A number: a frame or a value of the program.
  template <std::integral Number>
  Line& field(const char* name, Number value) {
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
        // High digit first, always two per component, so the string has a fixed length: 63 becomes
        // "3f", 5 becomes "05".
        buffer_[size_++] = kHex[(v >> 4) & 15];
        buffer_[size_++] = kHex[v & 15];
      }
    }
    buffer_[size_++] = '"';
    return *this;
  }
  // Closes the object and the line.
  const char* finish() {
    // No terminating zero is added: the text is valid only together with size(), read after this
    // call.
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

void check_trace(const std::string& path, bool replace) {
  const system::PathKind kind = system::path_kind(path);
  // A stream (a pipe, a device, /dev/stdout whatever it stands for) is written in place.
  if (kind == system::PathKind::Missing || system::leads_to_stream(path)) return;
  if (kind != system::PathKind::Regular) {
    throw system::Failure(system::kExitCantCreate,
                          "'" + path + "' exists and is not a regular file; choose another name");
  }
  if (!replace)
    throw system::Failure(system::kExitCantCreate,
                          "'" + path + "' already exists; use --force to replace it");
}

Trace::Trace(const std::string& path, bool replace)
    : path_(path), buffer_(std::make_unique<char[]>(kFileBuffer)) {
  if (system::leads_to_stream(path)) {
    // Written in place, never renamed or replaced: one of this process's own descriptors (standard
    // output redirected to a file, where the trace follows what was written already), else the name
    // opened for writing.
    int own = -1;
    stream_ = system::open_stream(path, &own);
    follows_stdout_ = own == 1;  // standard output
    if (!stream_) {
      throw system::Failure(system::kExitCantCreate,
                            "cannot write to '" + path + "': " + std::strerror(errno));
    }
  } else {
    file_.emplace(path, replace);
  }
  // Has to come before the first write to the file. The buffer belongs to this object and must
  // outlive the open file.
  std::setvbuf(out(), buffer_.get(), _IOFBF, kFileBuffer);
}

Trace::~Trace() {
  if (stream_) std::fclose(stream_);
}

std::FILE* Trace::out() {
  // Null once commit() has closed a stream; put_line() and finish() then do nothing.
  return stream_ ? stream_ : file_ ? file_->file() : nullptr;
}

void Trace::put_line(const char* data, std::size_t size) {
  std::FILE* file = out();
  if (failed_ || !file) return;
  // Two buffers share one descriptor here: the program's text is flushed before the line, and the
  // line right after it, so the two come out in the order they happened.
  if (follows_stdout_) std::fflush(stdout);
  if (std::fwrite(data, 1, size, file) != size || (follows_stdout_ && std::fflush(file) != 0)) {
    failed_ = true;
    // Kept at once, since later calls may change errno; further lines are dropped, so the first
    // error is the one reported.
    error_ = errno;
  }
}

void TraceEncoder::put(Line& line) {
  // Finished in a statement of its own, because arguments are evaluated in no fixed order and
  // size() must count the closing characters.
  const char* text = line.finish();
  put_line(text, line.size());
}

void TraceEncoder::palette_uploaded(const std::array<platform::Rgb6, 256>& dac) {
  put(Line("upload").field("frame", frame_).dac(dac));
}

void TraceEncoder::probe(dos::Probe event, std::int32_t a, std::int32_t b) {
  switch (event) {
    case dos::Probe::Start:
      put(Line("start").field("scene", std::int64_t{a}));
      break;
    case dos::Probe::FrameBegin:
      // Writes no line; it moves the number that later events carry.
      ++frame_;
      break;
    case dos::Probe::Choice:
      put(Line("choice")
              .field("frame", frame_)
              .field("scene", std::int64_t{a})
              .field("width", std::int64_t{b}));
      break;
    case dos::Probe::Switch:
      put(Line("switch").field("frame", frame_));
      break;
    case dos::Probe::KeyRead:
      put(Line("key").field("frame", frame_).field("code", std::int64_t{a}));
      break;
    case dos::Probe::End:
      put(Line("end").field("frame", frame_).field("status", std::int64_t{a}));
      break;
  }
}

std::string TraceEncoder::upload_line(std::uint64_t frame, const std::array<platform::Rgb6, 256>& dac) {
  Line line("upload");
  line.field("frame", frame).dac(dac);
  const char* text = line.finish();
  // One less than the size, to leave out the line end.
  return std::string(text, line.size() - 1);
}

void Trace::finish() {
  std::FILE* file = out();
  if (!file) return;
  if (std::fflush(file) != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  // The error flag of the stream stays set but carries no errno, hence the general EIO.
  if (std::ferror(file) && !failed_) {
    failed_ = true;
    error_ = EIO;
  }
  if (failed_) {
    if (file_) file_->discard();
    throw system::Failure(system::kExitIo,
                          "writing the trace file '" + path_ + "' failed: " + std::strerror(error_));
  }
}

void Trace::commit() {
  if (file_) {
    file_->commit();
    return;
  }
  if (stream_) {
    const int closed = std::fclose(stream_);
    // Cleared before the throw, or the destructor would close the stream a second time.
    stream_ = nullptr;
    if (closed != 0) {
      throw system::Failure(system::kExitIo,
                            "writing the trace file '" + path_ + "' failed: " + std::strerror(errno));
    }
  }
}

}  // namespace glimmora::run
