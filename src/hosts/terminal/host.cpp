#include "hosts/terminal/host.h"

#include <utility>

#include "run/pause.h"

namespace glimmora::hosts::term {

TerminalHost::TerminalHost(Link& link, ColourMode mode, int tolerance, std::function<void()> quit)
    : link_(link), quit_(std::move(quit)), encoder_(mode, tolerance) {}

void TerminalHost::mode_set(platform::Screen& /*screen*/, platform::DisplayMode mode,
                            platform::Ticks /*now*/) {
  if (mode == platform::DisplayMode::Graphics) {
    if (showing_) return;
    link_.enter_picture();
    showing_ = true;
    relayout();
  } else if (showing_) {
    // The rest of an unfinished picture is not worth waiting for: the picture screen goes now.
    pending_.clear();
    sent_ = 0;
    link_.leave_picture();
    showing_ = false;
  }
}

void TerminalHost::relayout() {
  const TerminalSize size = link_.size();
  picture_.resize(size.columns, size.rows);
  encoder_.resize(picture_.columns(), picture_.rows());
  dirty_ = true;
}

void TerminalHost::poll_keys(platform::Keyboard& keyboard) {
  read_keys();
  // Keys read since the last key test, in the order typed.
  for (const KeyEvent& event : typed_) {
    if (event.kind == KeyEvent::Kind::Extended) {
      keyboard.push_extended(event.value);
    } else {
      keyboard.push(event.value);
    }
  }
  typed_.clear();
  if (!showing_) return;
  check_terminal();
  flush();
}

void TerminalHost::use_clock(platform::RealClock& clock) {
  clock_ = &clock;
  clock.while_paused = [this] { while_paused(); };
}

void TerminalHost::while_paused() {
  read_keys();
  if (!showing_) return;
  check_terminal();
  flush();
  if (pending_.empty() && dirty_ && screen_) draw(*screen_);
}

void TerminalHost::retrace(platform::Screen& screen, std::uint64_t /*refresh*/) {
  screen_ = &screen;
  read_keys();
  if (!showing_) return;
  check_terminal();
  flush();
  if (!pending_.empty()) {
    ++stats_.skipped;  // the terminal still has the last picture to take: this one is left out
    return;
  }
  draw(screen);
}

void TerminalHost::check_terminal() {
  if (link_.take_resumed()) {
    // Back from a stop: the terminal was given back meanwhile, so take it again and draw it all.
    pending_.clear();
    sent_ = 0;
    link_.enter_picture();
    encoder_.invalidate();
    dirty_ = true;
  }
  if (link_.take_resized()) {
    cut_pending();
    relayout();
  }
}

void TerminalHost::read_keys() {
  std::uint8_t buffer[512];
  bool any = false;
  for (;;) {
    const std::size_t n = link_.read_input(buffer, sizeof buffer);
    if (n == 0) break;
    any = true;
    keys_.feed(buffer, n, link_.now_ms(), events_);
  }
  if (!any && keys_.holding()) keys_.tick(link_.now_ms(), events_);
  for (const KeyEvent& event : events_) {
    switch (event.kind) {
      case KeyEvent::Kind::Code:
      case KeyEvent::Kind::Extended:
        if (clock_ && event.kind == KeyEvent::Kind::Code && run::is_pause_key(event.value)) {
          clock_->toggle_paused();
          break;
        }
        if (clock_) clock_->set_paused(false);
        typed_.push_back(event);  // for the program's next key test
        break;
      case KeyEvent::Kind::Interrupt:
        if (clock_) clock_->set_paused(false);
        if (quit_) quit_();
        quit_asked_ = true;
        break;
      case KeyEvent::Kind::Suspend:
        link_.suspend();
        break;
    }
  }
  events_.clear();
  if (link_.hung_up() && !quit_asked_) {
    quit_asked_ = true;
    if (quit_) quit_();
  }
}

void TerminalHost::flush() {
  while (sent_ < pending_.size()) {
    const std::size_t n = link_.write_some(pending_.data() + sent_, pending_.size() - sent_);
    if (n == 0) {
      if (link_.hung_up()) break;  // nothing will ever be taken: forget it
      return;
    }
    sent_ += n;
  }
  pending_.clear();
  sent_ = 0;
}

void TerminalHost::cut_pending() {
  if (pending_.empty()) return;
  if (sent_ == 0) {
    pending_.clear();
    return;
  }
  // Finish the sequence or character under way: up to the next ESC. Then end the synchronized update.
  const std::size_t next = pending_.find('\x1b', sent_);
  if (next != std::string::npos) pending_.resize(next);
  pending_ += "\x1b[?2026l";
}

void TerminalHost::draw(platform::Screen& screen) {
  if (screen.mode() != platform::DisplayMode::Graphics) return;
  if (dirty_) seen_.forget();
  if (!seen_.look(screen).any()) return;  // the screen shows what it showed
  dirty_ = false;
  picture_.render(screen.look(), cells_);
  encoder_.encode(cells_, pending_);
  if (pending_.empty()) return;
  ++stats_.pictures;
  stats_.bytes += pending_.size();
  flush();
}

}  // namespace glimmora::hosts::term
