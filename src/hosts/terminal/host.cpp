#include "hosts/terminal/host.h"

#include <utility>

namespace glimmora::hosts::term {

TerminalHost::TerminalHost(Link& link, ColourMode mode, int tolerance, std::function<void()> quit)
    : link_(link), quit_(std::move(quit)), encoder_(mode, tolerance) {}

void TerminalHost::mode_set(platform::Machine& /*machine*/, platform::DisplayMode mode) {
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

void TerminalHost::poll_keys(platform::Machine& machine) {
  read_keys(machine);
  if (!showing_) return;
  check_terminal();
  flush();
}

void TerminalHost::retrace(platform::Machine& machine, std::uint64_t /*refresh*/) {
  read_keys(machine);
  if (!showing_) return;
  check_terminal();
  flush();
  if (!pending_.empty()) {
    ++stats_.skipped;  // the terminal still has the last picture to take: this one is left out
    return;
  }
  draw(machine);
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

void TerminalHost::read_keys(platform::Machine& machine) {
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
        machine.keyboard().push(event.value);
        break;
      case KeyEvent::Kind::Extended:
        machine.keyboard().push_extended(event.value);
        break;
      case KeyEvent::Kind::Interrupt:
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

void TerminalHost::draw(const platform::Machine& machine) {
  const platform::Vga& vga = machine.vga();
  if (vga.mode() != platform::DisplayMode::Graphics) return;
  if (!dirty_ && vga.memory_version() == memory_version_ && vga.palette_version() == palette_version_ &&
      vga.start_version() == start_version_) {
    return;  // the screen shows what it showed
  }
  memory_version_ = vga.memory_version();
  palette_version_ = vga.palette_version();
  start_version_ = vga.start_version();
  dirty_ = false;
  vga.scan_out(frame_);
  picture_.render(frame_, cells_);
  encoder_.encode(cells_, pending_);
  if (pending_.empty()) return;
  ++stats_.pictures;
  stats_.bytes += pending_.size();
  flush();
}

}  // namespace glimmora::hosts::term
