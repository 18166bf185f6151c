// The terminal host's run: the program on the real clock, its picture in the terminal on standard
// output, its keys from the terminal.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/failure.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/terminal.h"
#include "hosts/terminal/tty.h"
#include "platform/signals.h"

namespace glimmora::hosts::term {

namespace {

// Smaller than this, the picture would be a few coloured blocks.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 8;

// 24-bit colour where the terminal says it has it, the 256-colour palette otherwise.
ColourMode colour_mode(Colours wanted) {
  switch (wanted) {
    case Colours::TrueColour:
      return ColourMode::TrueColour;
    case Colours::Palette256:
      return ColourMode::Palette256;
    case Colours::Auto:
      break;
  }
  const char* colorterm = std::getenv("COLORTERM");
  const std::string_view value = colorterm ? colorterm : "";
  return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour : ColourMode::Palette256;
}

}  // namespace

bool available() {
  return isatty(STDOUT_FILENO) == 1;
}

int run(const RunConfig& run, const Config& config) {
  const ColourMode mode = colour_mode(config.colours);
  platform::SignalGuard signals({.last_words = Tty::give_back_now});
  Tty tty(STDIN_FILENO, STDOUT_FILENO);
  const TerminalSize size = tty.size();
  if (size.columns < kMinColumns || size.rows < kMinRows) {
    throw Failure(kExitUnavailable, "the terminal is too small (" + std::to_string(size.columns) + "x" +
                                        std::to_string(size.rows) + " cells); it needs at least " +
                                        std::to_string(kMinColumns) + "x" + std::to_string(kMinRows));
  }
  platform::RealClock clock;
  Session session(run, clock);
  platform::Machine& machine = session.machine();
  const auto attached = signals.attach(machine.stop_request());
  TerminalHost host(tty, mode, TerminalHost::kDefaultTolerance, [&machine] { machine.request_stop(); });
  session.add_host(host);
  const int status = session.run();
  tty.restore();
  return status;
}

}  // namespace glimmora::hosts::term
