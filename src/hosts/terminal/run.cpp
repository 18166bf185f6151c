// The terminal host's run: the program on the real clock, its picture in the terminal on standard
// output, its keys from the terminal.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/terminal/descriptor.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/terminal.h"
#include "hosts/terminal/tty.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::term {

namespace {

// Smaller than this, the picture would be a few coloured blocks.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 8;

// 24-bit colour where the terminal says it has it, the 256-colour palette otherwise.
ColourMode colour_mode(ColourMode wanted) {
  if (wanted != ColourMode::Auto) return wanted;
  const char* colorterm = std::getenv("COLORTERM");
  const std::string_view value = colorterm ? colorterm : "";
  return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour : ColourMode::Palette256;
}

// Why TERM says the terminal cannot show the picture (escape sequences would appear as text), or
// empty when it can.
std::string term_refusal() {
  const char* term = std::getenv("TERM");
  const std::string_view value = term ? term : "";
  if (value.empty()) {
    return "TERM is not set, so the kind of terminal is unknown; --terminal needs one that understands "
           "escape sequences (set TERM to its kind, such as xterm-256color)";
  }
  if (value == "dumb" || value == "unknown") {
    return "TERM=" + std::string(value) +
           ": this terminal does not understand escape sequences, so it cannot show the picture";
  }
  return {};
}

}  // namespace

bool available() {
  return isatty(STDOUT_FILENO) == 1 && term_refusal().empty();
}

int run(const run::RunConfig& run, const Config& config) {
  const ColourMode mode = colour_mode(config.colours);
  // The terminal's own writes wait a bounded time for a terminal that stopped reading (four seconds at
  // most, once): a stop is given that long before the process ends at once.
  system::SignalGuard signals({.last_words = Tty::give_back_now, .stop_grace_ms = 5000});
  if (isatty(STDOUT_FILENO) == 1) {
    if (const std::string why = term_refusal(); !why.empty())
      throw system::Failure(system::kExitUnavailable, why);
  }
  Tty tty(STDIN_FILENO, STDOUT_FILENO);
  const TerminalSize size = tty.size();
  if (size.columns < kMinColumns || size.rows < kMinRows) {
    throw system::Failure(system::kExitUnavailable,
                          "the terminal is too small (" + std::to_string(size.columns) + "x" +
                              std::to_string(size.rows) + " cells); it needs at least " +
                              std::to_string(kMinColumns) + "x" + std::to_string(kMinRows));
  }
  platform::RealClock clock;
  run::Session session(run, clock);
  platform::Machine& machine = session.machine();
  // The banner and the exit message go through the terminal's own descriptor, which never blocks.
  if (!run.quiet) machine.console().sink = [&tty](std::string_view text) { tty.write_text(text); };
  const auto attached = signals.attach(machine.stop_request());
  TerminalHost host(tty, mode, TerminalHost::kDefaultTolerance, [&machine] { machine.request_stop(); });
  host.use_clock(clock);
  session.add_host(host);
  const int status = session.run();
  tty.restore();
  return status;
}

const run::HostRunner kRunner{.available = available,
                              .run = [](const run::RunConfig& run_config, const run::Settings& settings) {
                                return run(run_config, settings.host<Config>());
                              }};

}  // namespace glimmora::hosts::term
