// The PC as the program sees it: port I/O, the video memory window, the BIOS mode set, the console
// keyboard, timing, the calendar, the standard random numbers and the text console.
//
// Everything here is served by the machine currently installed (see machine.h). The core includes
// this header and nothing else of the platform.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace dos {

// --- Port I/O ---------------------------------------------------------------------------------------
void outp(std::uint16_t port, std::uint8_t value);
// A 16-bit write: the low byte goes to `port`, the high byte to `port + 1`.
void outpw(std::uint16_t port, std::uint16_t value);
std::uint8_t inp(std::uint16_t port);

// --- The video memory window at segment A000h ------------------------------------------------------
// A byte of the window: a write goes to every plane enabled by the sequencer's map mask.
class VideoByte {
 public:
  explicit constexpr VideoByte(std::uint16_t address) : address_(address) {}
  void operator=(std::uint8_t value) const;  // NOLINT(misc-unconventional-assign-operator)

 private:
  std::uint16_t address_;
};

// A far pointer into the window; offsets wrap within the 64 KiB segment.
class VideoPointer {
 public:
  constexpr VideoPointer() = default;
  explicit constexpr VideoPointer(std::uint16_t offset) : offset_(offset) {}
  constexpr VideoByte operator[](std::uint16_t index) const {
    return VideoByte(static_cast<std::uint16_t>(offset_ + index));
  }
  constexpr VideoPointer operator+(std::uint16_t n) const {
    return VideoPointer(static_cast<std::uint16_t>(offset_ + n));
  }
  constexpr std::uint16_t offset() const { return offset_; }

 private:
  std::uint16_t offset_ = 0;
};

// Segment A000h, offset 0.
inline constexpr VideoPointer video_segment_a000{0};

// Block fill of `count` bytes through the window (the count is 16-bit, as the far memset's is).
void fmemset(VideoPointer destination, std::uint8_t value, std::uint16_t count);

// --- BIOS ---------------------------------------------------------------------------------------------
// Interrupt 10h, function 0: set video mode (13h: 320x200x256 chained; 3: 80x25 colour text).
void int10_set_mode(std::uint8_t mode);

// --- Keyboard (console key test / read / push-back) ---------------------------------------------------
bool kbhit();
// Reads one key code without echo: 27 for Escape, 49 for '1'; keys without a character code read as
// 0 followed by their scan code. Blocks until a key is waiting.
int getch();
// Pushes one key back: the next kbhit() reports a key and the next getch() returns it.
int ungetch(int ch);

// --- Time --------------------------------------------------------------------------------------------
// Waits the given number of milliseconds.
void delay(std::uint16_t milliseconds);
// Calendar time in whole seconds since 1 January 1970.
std::int64_t time();
struct Date {
  int day;    // 1..31
  int month;  // 1..12
  int year;
};
Date getdate();

// --- The standard random numbers ------------------------------------------------------------------------
void srand(std::uint32_t seed);
// 0..32767.
int rand();

// --- Console ---------------------------------------------------------------------------------------------
// Formatted output to standard output.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted output to the text console in the current text colour; no newline translation.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the text colour (0..15) for later console output.
void textcolor(int colour);

// --- Run-time probe -----------------------------------------------------------------------------------
// The program reports the milestones of its run here, so that tools on the outside (traces, recorders,
// scripted keyboards) can number frames as the frame loop counts them. It has no effect on the run
// (difference D23).
enum class Probe : std::uint8_t {
  Start,       // a = scene drawn at start-up
  FrameBegin,  // a = frame number, counted from 1
  Choice,      // a = scene chosen, b = its gradient width
  Switch,      // the page switch of the current frame
  KeyRead,     // a = key code read by the frame loop
  End,         // a = exit status
};
void probe(Probe event, std::int32_t a = 0, std::int32_t b = 0);

}  // namespace dos
