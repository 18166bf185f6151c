#include "hosts/recorder/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "system/failure.h"
#include "system/signals.h"

extern char** environ;

namespace glimmora::hosts::recorder {

using platform::kScreenHeight;
using platform::kScreenWidth;

std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          const std::string& output) {
  std::vector<std::string> a;
  const auto add = [&](std::initializer_list<std::string> words) { a.insert(a.end(), words); };
  // Input: raw frames on standard input.
  add({"-hide_banner", "-loglevel", "error", "-nostats"});
  add({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size",
       std::to_string(width) + "x" + std::to_string(height)});
  add({"-framerate", std::to_string(fps), "-color_range", "tv", "-colorspace", "bt709", "-i", "pipe:0"});
  // Output. Each frame differs from the one before in nearly every pixel (the palette moves), so the
  // encoders run at their fastest settings to stay well ahead of real time on two cores.
  if (format == VideoFormat::WebM) {
    add({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-tile-columns",
         "2", "-threads", "2", "-lag-in-frames", "0", "-b:v", "0", "-crf", "34"});
  } else {
    add({"-c:v", "libx264", "-preset", "ultrafast", "-crf", "20"});
  }
  add({"-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
       "-color_trc", "bt709"});
  switch (format) {
    case VideoFormat::Mp4:
      add({"-movflags", "+faststart", "-f", "mp4"});
      break;
    case VideoFormat::WebM:
      add({"-f", "webm"});
      break;
    case VideoFormat::Matroska:
      add({"-f", "matroska"});
      break;
  }
  a.emplace_back("-y");
  a.push_back(output);
  return a;
}

std::size_t yuv420_frame_size(int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  return w * h + 2 * (w / 2) * (h / 2);
}

// --- Colour conversion -----------------------------------------------------------------------------
namespace {

constexpr std::size_t kBar = 256;  // the index that stands for the black bars

struct Yuv {
  std::uint8_t y, cb, cr;
};

// BT.709, limited range, from 8-bit RGB.
Yuv to_yuv(platform::Rgb8 c) {
  const double r = c.r, g = c.g, b = c.b;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const auto clamp8 = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return Yuv{clamp8(16.0 + luma * 219.0 / 255.0), clamp8(128.0 + (b - luma) / 1.8556 * 224.0 / 255.0),
             clamp8(128.0 + (r - luma) / 1.5748 * 224.0 / 255.0)};
}

}  // namespace

YuvConverter::YuvConverter(const Geometry& geometry)
    : scaler_(geometry),
      width_(geometry.width),
      height_(geometry.height),
      frame_size_(yuv420_frame_size(geometry.width, geometry.height)),
      row_indexes_(static_cast<std::size_t>(kScreenHeight) * static_cast<std::size_t>(geometry.width)),
      luma_rows_(row_indexes_.size()),
      chroma_pairs_(static_cast<std::size_t>(kScreenHeight) * static_cast<std::size_t>(geometry.width / 2)) {}

void YuvConverter::convert(const std::uint8_t* pixels, bool pixels_changed,
                           const std::array<platform::Rgb6, 256>& dac, std::uint8_t* out) {
  const auto w = static_cast<std::size_t>(width_);
  const auto h = static_cast<std::size_t>(height_);
  const std::size_t cw = w / 2;
  const auto& columns = scaler_.columns();
  const auto& rows = scaler_.rows();

  if (pixels_changed || !have_pixels_) {
    for (std::size_t sy = 0; sy < static_cast<std::size_t>(kScreenHeight); ++sy) {
      const std::uint8_t* in = pixels + sy * kScreenWidth;
      std::uint16_t* row = row_indexes_.data() + sy * w;
      for (std::size_t x = 0; x < w; ++x) {
        row[x] = columns[x] == kScreenWidth ? kBar : in[columns[x]];
      }
    }
    have_pixels_ = true;
  }

  // The palette in YUV; chroma packed as Cb + (Cr << 16) so that sums of four stay apart.
  std::array<std::uint8_t, 257> luma{};
  std::array<std::uint32_t, 257> chroma{};
  for (std::size_t i = 0; i <= 256; ++i) {
    const Yuv c = to_yuv(i == kBar ? platform::Rgb8{} : platform::expand6(dac[i]));
    luma[i] = c.y;
    chroma[i] = c.cb | static_cast<std::uint32_t>(c.cr) << 16;
  }

  // Per source row: Y of every output column, and the chroma of every pair of columns.
  for (std::size_t sy = 0; sy < static_cast<std::size_t>(kScreenHeight); ++sy) {
    const std::uint16_t* idx = row_indexes_.data() + sy * w;
    std::uint8_t* y_row = luma_rows_.data() + sy * w;
    std::uint32_t* c_row = chroma_pairs_.data() + sy * cw;
    for (std::size_t x = 0; x < w; ++x) y_row[x] = luma[idx[x]];
    for (std::size_t cx = 0; cx < cw; ++cx) c_row[cx] = chroma[idx[2 * cx]] + chroma[idx[2 * cx + 1]];
  }

  const Yuv black = to_yuv(platform::Rgb8{});
  std::uint8_t* y_plane = out;
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t sy = rows[y];
    if (sy == static_cast<std::size_t>(kScreenHeight)) {
      std::memset(y_plane + y * w, black.y, w);
    } else {
      std::memcpy(y_plane + y * w, luma_rows_.data() + sy * w, w);
    }
  }
  std::uint8_t* cb_plane = out + w * h;
  std::uint8_t* cr_plane = cb_plane + cw * (h / 2);
  const std::uint32_t bar_pair = 2 * chroma[kBar];
  for (std::size_t cy = 0; cy < h / 2; ++cy) {
    const std::size_t s0 = rows[2 * cy];
    const std::size_t s1 = rows[2 * cy + 1];
    const bool bar0 = s0 == static_cast<std::size_t>(kScreenHeight);
    const bool bar1 = s1 == static_cast<std::size_t>(kScreenHeight);
    const std::uint32_t* r0 = bar0 ? nullptr : chroma_pairs_.data() + s0 * cw;
    const std::uint32_t* r1 = bar1 ? nullptr : chroma_pairs_.data() + s1 * cw;
    std::uint8_t* cb = cb_plane + cy * cw;
    std::uint8_t* cr = cr_plane + cy * cw;
    for (std::size_t cx = 0; cx < cw; ++cx) {
      const std::uint32_t sum = (r0 ? r0[cx] : bar_pair) + (r1 ? r1[cx] : bar_pair);
      cb[cx] = static_cast<std::uint8_t>(((sum & 0xFFFF) + 2) >> 2);
      cr[cx] = static_cast<std::uint8_t>(((sum >> 16) + 2) >> 2);
    }
  }
}

// --- The ffmpeg process ---------------------------------------------------------------------------
namespace {

[[noreturn]] void cannot_start(const std::string& program, int error) {
  if (error == ENOENT) {
    throw system::Failure(system::kExitUnavailable,
                          "recording video needs the " + program +
                              " program, which was not found; install it (on Debian or Ubuntu: "
                              "apt-get install ffmpeg) or record a .gif or .png instead");
  }
  throw system::Failure(system::kExitUnavailable, "cannot start " + program + ": " + std::strerror(error));
}

// The last non-empty line of what the program said.
std::string last_line(int fd) {
  std::string text;
  if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > 65536) text.erase(0, text.size() - 65536);
    }
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const auto newline = text.find_last_of('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

FfmpegProcess::FfmpegProcess(const std::string& program, const std::vector<std::string>& arguments,
                             int output, int child_output) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) cannot_start(program, errno);
  // A large pipe lets a whole frame go over in few steps. This end never blocks (the other end, which
  // ffmpeg reads, is a file of its own and blocks as usual), so that waiting for room is a poll that
  // can look at the stop request.
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
  fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  input_ = pipe_fds[1];

  // Its messages go to an unnamed temporary file, read back only when something went wrong.
  std::FILE* messages = std::tmpfile();
  if (messages) {
    messages_ = fcntl(fileno(messages), F_DUPFD_CLOEXEC, 3);
    std::fclose(messages);
  }

  // The output descriptor, first moved out of the way of the numbers it is given in the child.
  const int output_copy = output >= 0 ? fcntl(output, F_DUPFD_CLOEXEC, std::max(child_output + 1, 10)) : -1;
  if (output >= 0 && output_copy < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(input_);
    input_ = -1;
    if (messages_ >= 0) close(messages_);
    messages_ = -1;
    cannot_start(program, error);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  if (messages_ >= 0) posix_spawn_file_actions_adddup2(&actions, messages_, 2);
  if (output_copy >= 0) posix_spawn_file_actions_adddup2(&actions, output_copy, child_output);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, output_copy >= 0 ? child_output + 1 : 3);
#endif

  // Its own process group, so that Ctrl+C in the terminal reaches only this program, which then
  // stops it; default handling of the signals this process changes.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int error = posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_fds[0]);
  if (output_copy >= 0) close(output_copy);
  if (error == 0) system::SignalGuard::kill_on_abandon(pid_);
  if (error != 0) {
    pid_ = -1;
    close(input_);
    input_ = -1;
    if (messages_ >= 0) close(messages_);
    messages_ = -1;
    cannot_start(program, error);
  }
}

FfmpegProcess::~FfmpegProcess() {
  kill();
  if (messages_ >= 0) close(messages_);
}

bool FfmpegProcess::write(const std::uint8_t* data, std::size_t size,
                          const std::function<bool()>& interrupted) {
  while (size > 0) {
    // Looked at before every wait, so that a stop is seen however the signal met the write: before
    // it, during the wait, or after part of the bytes went (a short count rather than EINTR).
    if (interrupted && interrupted()) return false;
    const ssize_t n = ::write(input_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;  // EPIPE: it has exited
    // Full: wait for ffmpeg to read. A signal ends the wait at once (the recorder's calls are
    // interrupted); one that came just before it is seen within the timeout.
    pollfd p{input_, POLLOUT, 0};
    ::poll(&p, 1, kWaitStepMs);
  }
  return true;
}

std::string FfmpegProcess::finish(const std::function<bool()>& interrupted) {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  return wait_and_explain(interrupted);
}

void FfmpegProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  finish();
}

std::string FfmpegProcess::wait_and_explain(const std::function<bool()>& interrupted) {
  if (pid_ <= 0) return {};
  // Finishing a file can take ffmpeg a while, so there is no limit on the wait; but once the run is
  // being stopped its work is not wanted any more, and it is killed rather than waited for (it may
  // have stopped or hung).
  const auto stop_asked = [&interrupted] {
    return interrupted ? interrupted() : system::SignalGuard::stop_signal() != 0;
  };
  int status = 0;
  bool killed = false;
  for (;;) {
    const pid_t ended = waitpid(pid_, &status, killed ? 0 : WNOHANG);
    if (ended == pid_) break;
    if (ended < 0 && errno != EINTR) {
      pid_ = -1;
      system::SignalGuard::kill_on_abandon(0);
      return std::string("its end could not be seen: ") + std::strerror(errno);
    }
    if (killed || ended < 0) continue;
    if (stop_asked()) {
      ::kill(pid_, SIGKILL);
      killed = true;
      continue;
    }
    const timespec step{0, kWaitStepMs * 1'000'000L};
    nanosleep(&step, nullptr);  // a signal ends it early
  }
  pid_ = -1;
  system::SignalGuard::kill_on_abandon(0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string why = last_line(messages_);
  if (WIFSIGNALED(status)) {
    why = "stopped by signal " + std::to_string(WTERMSIG(status)) + (why.empty() ? "" : " (" + why + ")");
  } else if (why.empty()) {
    why = "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return why;
}

}  // namespace glimmora::hosts::recorder
