#include "run/session.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/GLIMMORA.h"
#include "run/gentle.h"
#include "run/trace.h"
#include "system/descriptors.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::run {

namespace {

// Colours on the console only where a person reads it, and never when NO_COLOR asks for none
// (difference D16).
bool colours_wanted(std::FILE* out) {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color && *no_color) return false;
  return system::shows_colours(out);
}

}  // namespace

// The session's own view of the run: it numbers the frames from the program's probe (for the scripted
// keys and --frames), types the scripted keys and passes the events on to the trace.
struct Session::Impl final : platform::Host {
  Impl(const RunConfig& c, platform::Clock& clock) : config(c), machine(clock), keys(c.keys) {
    // By frame; keys due at the same frame keep the order of the list, the earlier read first.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return keys[a].frame != keys[b].frame ? keys[a].frame < keys[b].frame : a < b;
    });
    std::vector<ScheduledKey> sorted;
    sorted.reserve(keys.size());
    for (const std::size_t i : order) sorted.push_back(keys[i]);
    keys = std::move(sorted);
    if (!c.trace.empty()) trace.emplace(c.trace, c.force);
    // --seed (difference D9):
    if (c.seed) machine.fixed_time = *c.seed;  // the program seeds with the low 16 bits of the time
    machine.console().ansi_colours = colours_wanted(machine.console().out);
    // The program still writes its texts under --quiet; they go nowhere (difference D15).
    if (c.quiet) machine.console().sink = [](std::string_view) {};
    if (c.gentle) machine.screen().set_filter(&gentle);
  }

  void poll_keys(platform::Keyboard& keyboard) override {
    // Once standard output fails the run has failed: it ends as soon as it can (difference D3).
    if (console_failed()) machine.request_stop();
    if (machine.stop_requested()) return;  // the machine puts Escape first
    if (config.frames && frame >= *config.frames) {
      // Escape is the next key read, ahead of anything still waiting (difference D21).
      keyboard.unread(kEscape);
      return;
    }
    // Scripted keys go in one at a time, so that keys due together are read one per key test
    // (difference D21).
    if (!keyboard.has_key() && next_key < keys.size() && keys[next_key].frame <= frame) {
      keyboard.push(keys[next_key].code);
      ++next_key;
    }
  }

  void palette_uploaded(const std::array<platform::Rgb6, 256>& dac) override {
    if (trace) trace->palette_uploaded(dac);
  }

  void probe(dos::Probe event, std::int32_t a, std::int32_t b) override {
    if (event == dos::Probe::FrameBegin) ++frame;
    if (trace) trace->probe(event, a, b);
  }

  // A failed console write counts, unless the terminal hung up: then nobody reads it any more.
  bool console_failed() { return machine.console().write_error() != 0 && !system::SignalGuard::hung_up(); }

  static constexpr std::uint8_t kEscape = 27;

  RunConfig config;
  Gentle gentle;
  platform::Machine machine;
  std::vector<ScheduledKey> keys;
  std::size_t next_key = 0;
  std::optional<Trace> trace;
  std::uint64_t frame = 0;  // as the frame loop counts them, 0 during start-up
  bool ran = false;
  bool trace_held = false;
};

Session::Session(const RunConfig& config, platform::Clock& clock)
    : impl_(std::make_unique<Impl>(config, clock)) {
  impl_->machine.add_host(*impl_);
}

Session::~Session() = default;

platform::Machine& Session::machine() {
  return impl_->machine;
}

void Session::add_host(platform::Host& host) {
  impl_->machine.add_host(host);
}

int Session::run() {
  if (impl_->ran) throw std::logic_error("a session runs once");
  impl_->ran = true;

  // The program's own words; the long options and their values are gone, and empty words (which the
  // program ignores) stand in for them, so that its argument count is the count of all the words
  // (difference D1).
  std::vector<std::string> words = impl_->config.program_words;
  if (words.empty()) words.emplace_back("glimmora");
  const std::size_t count =
      std::max<std::size_t>(words.size(), static_cast<std::size_t>(std::max(impl_->config.word_count, 0)));
  words.resize(count);
  std::vector<char*> argv;
  argv.reserve(count + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int status = 0;
  {
    platform::Installed installed(impl_->machine);
    reset_driver();
    status = glimmora_main(static_cast<int>(count), argv.data());
  }
  std::fflush(impl_->machine.console().out);
  if (impl_->console_failed()) {
    impl_->trace.reset();  // taken back
    throw system::Failure(system::kExitIo, std::string("cannot write to standard output: ") +
                                               std::strerror(impl_->machine.console().write_error()));
  }
  if (impl_->trace) {
    impl_->trace->finish();
    if (!impl_->trace_held) commit_trace();
  }
  return status;
}

void Session::set_gentle(bool on) {
  platform::Screen& screen = impl_->machine.screen();
  if (on == screen.filtered()) return;
  if (on) {
    impl_->gentle.continue_from(screen.look().dac);
    screen.set_filter(&impl_->gentle);
  } else {
    screen.set_filter(nullptr);
  }
}

bool Session::gentle() const {
  return impl_->machine.screen().filtered();
}

void Session::hold_trace() {
  impl_->trace_held = true;
}

void Session::commit_trace() {
  if (impl_->trace) {
    impl_->trace->commit();
    impl_->trace.reset();
  }
}

}  // namespace glimmora::run
