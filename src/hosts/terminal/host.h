// The terminal host: shows the program's picture in a terminal and turns the terminal's input into
// the program's keys.
//
// The picture screen comes up when the program opens its display and goes when it closes it, so the
// banner and the exit message stay on the main screen. At each frame boundary a new picture is drawn
// only when the terminal took all of the previous one: output never blocks and never queues up, so a
// slow terminal gets fewer pictures and the program keeps its own time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/terminal/encoder.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/link.h"
#include "hosts/terminal/picture.h"
#include "platform/host.h"

namespace glimmora::hosts::term {

class TerminalHost final : public platform::Host {
 public:
  // The colour tolerance used by default in 24-bit mode (see Encoder; difference D32).
  static constexpr int kDefaultTolerance = 4;

  struct Stats {
    std::uint64_t pictures = 0;  // pictures encoded and sent
    std::uint64_t skipped = 0;   // frame boundaries passed over because the terminal was still busy
    std::uint64_t bytes = 0;     // picture bytes handed to the terminal
  };

  // `quit` asks the run to end as Escape does (Ctrl+C, or the terminal gone).
  TerminalHost(Link& link, ColourMode mode, int tolerance, std::function<void()> quit);

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;
  void poll_keys(platform::Keyboard& keyboard) override;

  // Space pauses and resumes `clock` (any other key resumes it first); the terminal's input is read,
  // and a resized terminal drawn again, through the clock's while_paused while the run is paused.
  void use_clock(platform::RealClock& clock);

  const Stats& stats() const { return stats_; }
  bool showing() const { return showing_; }
  const Picture& picture() const { return picture_; }

 private:
  void read_keys();
  void while_paused();
  void check_terminal();
  void relayout();
  void flush();
  // Drops the unsent part of the picture, ending at a point where the terminal is not in the middle
  // of a sequence or character.
  void cut_pending();
  void draw(platform::Screen& screen);

  Link& link_;
  platform::RealClock* clock_ = nullptr;
  platform::Screen* screen_ = nullptr;  // of the last retrace
  std::function<void()> quit_;
  bool quit_asked_ = false;
  bool showing_ = false;
  bool dirty_ = true;  // the terminal needs a picture even if the machine shows the same one
  KeyDecoder keys_;
  std::vector<KeyEvent> events_;
  std::vector<platform::KeyCodes> typed_;  // keys for the program, until its next key test
  Picture picture_;
  Encoder encoder_;
  std::vector<CellColours> cells_;
  std::string pending_;
  std::size_t sent_ = 0;          // bytes of pending_ already written
  platform::ChangeTracker seen_;  // what the last picture showed
  Stats stats_;
};

}  // namespace glimmora::hosts::term
