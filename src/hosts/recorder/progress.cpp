#include "hosts/recorder/progress.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "system/bounded_write.h"

namespace glimmora::hosts::recorder {

namespace {

std::string format(const char* fmt, double a, double b = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, a, b);
  return buffer;
}

std::string minutes_seconds(double seconds) {
  const auto s = static_cast<long long>(std::lround(std::max(seconds, 0.0)));
  char buffer[32];
  if (s >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
  }
  return buffer;
}

}  // namespace

std::string progress_line(const Progress& p, int columns) {
  const double fraction =
      p.total > 0 ? std::clamp(static_cast<double>(p.done) / static_cast<double>(p.total), 0.0, 1.0) : 0.0;
  const std::string percent = format("%3.0f%%", std::floor(fraction * 100.0));
  std::string facts = " ";
  facts.append(std::to_string(p.done)).append("/").append(std::to_string(p.total)).append(" frames  ");
  facts.append(format("%.1f s recorded", p.recorded));
  if (p.elapsed > 0 && p.recorded > 0) {
    const double speed = p.recorded / p.elapsed;
    facts += speed >= 10 ? format("  %.0fx real time", speed) : format("  %.1fx real time", speed);
    if (fraction > 0) facts += "  " + minutes_seconds(p.elapsed * (1 - fraction) / fraction) + " left";
  }
  const int room = columns - static_cast<int>(percent.size() + facts.size()) - 3;  // " [" and "]"
  std::string line = percent;
  if (room >= 10) {
    const int width = std::min(room, 40);
    const int filled = static_cast<int>(std::floor(fraction * width));
    line.append(" [");
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(width - filled), '-');
    line.append("]");
  }
  line += facts;
  if (columns > 0 && static_cast<int>(line.size()) > columns) line.resize(static_cast<std::size_t>(columns));
  return line;
}

ProgressBar::ProgressBar(std::FILE* out) : out_(out), enabled_(isatty(fileno(out)) == 1), start_(now()) {
  if (enabled_) fd_ = system::open_nonblocking(fileno(out));
}

ProgressBar::~ProgressBar() {
  clear();
  if (fd_ >= 0) close(fd_);
}

void ProgressBar::put(const std::string& text) {
  if (fd_ < 0) {
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    return;
  }
  // A terminal that stops reading (a frozen network link) must not hold the recording up: a line it
  // does not take within a moment ends the drawing.
  constexpr system::WriteBounds kMoment{.stall_ms = 200, .total_ms = 500};
  constexpr system::WriteBounds kNoWait{.stall_ms = 0, .total_ms = 0};
  if (system::write_within(fd_, text.data(), text.size(), stalled_ ? kNoWait : kMoment) < text.size()) {
    stalled_ = true;
  }
}

double ProgressBar::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ProgressBar::update(std::uint64_t done, std::uint64_t total, double recorded) {
  if (!enabled_ || stalled_) return;
  const double t = now();
  if (last_draw_ >= 0 && t - last_draw_ < 0.1) return;
  last_draw_ = t;
  winsize ws{};
  int columns = 80;
  if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
  const std::string line = progress_line(Progress{done, total, recorded, t - start_}, columns - 1);
  put("\r" + line + "\x1b[K");
  shown_ = true;
}

void ProgressBar::clear() {
  if (!shown_) return;
  put("\r\x1b[K");
  shown_ = false;
}

}  // namespace glimmora::hosts::recorder
