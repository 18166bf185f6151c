// The terminal host's run: the program on the real clock, its picture in the terminal on standard
// output, its keys from the terminal.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/hosts.h"
#include "hosts/session.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/tty.h"
#include "platform/machine.h"

namespace glimmora::hosts {

namespace {

// Smaller than this, the picture would be a few coloured blocks.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 8;

// 24-bit colour where the terminal says it has it, the 256-colour palette otherwise.
term::ColourMode colour_mode(app::Colors wanted) {
  switch (wanted) {
    case app::Colors::TrueColor:
      return term::ColourMode::TrueColour;
    case app::Colors::Palette256:
      return term::ColourMode::Palette256;
    case app::Colors::Auto:
      break;
  }
  const char* colorterm = std::getenv("COLORTERM");
  const std::string_view value = colorterm ? colorterm : "";
  return value == "truecolor" || value == "24bit" ? term::ColourMode::TrueColour
                                                  : term::ColourMode::Palette256;
}

void quit() {
  Session::request_quit();
}

}  // namespace

int run_terminal(const app::Options& options) {
  const term::ColourMode mode = colour_mode(options.colors);
  term::Tty tty(STDIN_FILENO, STDOUT_FILENO, quit);
  const term::TerminalSize size = tty.size();
  if (size.columns < kMinColumns || size.rows < kMinRows) {
    throw app::Failure(app::kExitUnavailable,
                       "the terminal is too small (" + std::to_string(size.columns) + "x" +
                           std::to_string(size.rows) + " cells); it needs at least " +
                           std::to_string(kMinColumns) + "x" + std::to_string(kMinRows));
  }
  platform::RealClock clock;
  Session session(options, clock);
  term::TerminalHost host(tty, mode, term::TerminalHost::kDefaultTolerance, quit);
  session.add_host(host);
  const int status = session.run();
  tty.restore();
  return status;
}

}  // namespace glimmora::hosts
