// The progress bar a recording shows on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace glimmora::hosts::recorder {

struct Progress {
  std::uint64_t done = 0;   // frames done
  std::uint64_t total = 0;  // frames to do
  double recorded = 0;      // seconds of display time recorded
  double elapsed = 0;       // seconds of wall time taken so far
};

// One line: percentage, bar, frames done of total, display time recorded, speed as a multiple of
// real time and the time left, fitted into `columns` characters (the bar shrinks first, then goes).
std::string progress_line(const Progress& progress, int columns);

// Draws the line on a terminal at most ten times a second; nothing at all when `out` is not a
// terminal, and nothing more once the terminal stopped taking it.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* out);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool enabled() const { return enabled_; }
  // Frames done and display time recorded so far; draws when it is time to.
  void update(std::uint64_t done, std::uint64_t total, double recorded);
  // Removes the line.
  void clear();

 private:
  double now() const;
  void put(const std::string& text);

  std::FILE* out_;
  bool enabled_;
  int fd_ = -1;  // the terminal opened again without blocking (-1: written through out_)
  bool stalled_ = false;
  bool shown_ = false;
  double start_;
  double last_draw_ = -1;
};

}  // namespace glimmora::hosts::recorder
