// What the command line knows of a host. Each host's folder provides a descriptor (descriptor.h there):
// its name, the options it takes and where their values go, whether it may be chosen when no option
// chooses, and what a build without it lacks; a build with the host adds how to run it (a HostRunner).
// The command line makes its option table, --help, the modes and its refusals from the descriptors of
// the hosts listed in cmake/Hosts.cmake, and needs nothing else to know of a host.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/layout.h"
#include "run/session.h"

namespace glimmora::run {

// The words given to one long option, in order.
using OptionValues = std::span<const std::string_view>;

// The groups --help lists the options in, in this order.
enum class Section : std::uint8_t { ProgramSwitches, Picture, AnyRun, Other };

// What the options of the command line set: what every run takes, what options that several hosts
// take set, and each host's own settings.
struct Settings {
  // Any run.
  std::optional<std::uint32_t> frames;  // --frames N: Escape waits when frame N reads the keyboard
  std::string keys;                     // --keys LIST (FRAME:KEY,...), checked when given
  std::optional<std::uint16_t> seed;    // --seed N
  std::string trace;                    // --trace FILE
  std::optional<int> scene;             // --scene N: the scene to start on
  bool stay = false;                    // --stay: on the first scene as long as the program allows
  bool quiet = false;                   // --quiet: no banner and no exit message
  bool gentle = false;                  // --gentle
  bool force = false;                   // --force: replace an existing output file

  // Options that more than one host takes.
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;  // --scale-mode: the window and the guest
  std::optional<double> seconds;                              // --seconds: the recorder and the flash report

  // The words for the program itself: argv[0] and every word that is not a long option or its value.
  std::vector<std::string> program_words;
  // Every word of the command line, the program's name included: the exit status of a run.
  int word_count = 0;

  // A host's own settings, of the host's own type (its Config), made at its defaults on first use.
  template <typename T>
  T& host() {
    for (std::any& value : hosts_) {
      if (T* found = std::any_cast<T>(&value)) return *found;
    }
    return std::any_cast<T&>(hosts_.emplace_back(T{}));
  }
  // Its defaults when no option set any.
  template <typename T>
  const T& host() const {
    for (const std::any& value : hosts_) {
      if (const T* found = std::any_cast<T>(&value)) return *found;
    }
    static const T kDefaults{};
    return kDefaults;
  }

 private:
  std::vector<std::any> hosts_;
};

// One long option. The command line's parser, its refusal of options that do not apply to the chosen
// kind of run and --help are all made from these.
struct OptionRow {
  // Without the leading "--".
  std::string_view name;
  // Names of the words it takes, in order ("N", "FILE"); "" for none.
  std::array<std::string_view, 2> values = {};
  // Giving it chooses the host whose descriptor lists it (for one listed by a single host).
  bool chooses = false;
  Section section = Section::Picture;
  // For --help: one line, with '\n' only where --help breaks a long one.
  std::string_view help;
  // A longer text for a manual page; empty when the help says it all.
  std::string_view description = {};
  // --help lists it on the line of the option above.
  bool help_joins_previous = false;
  // Also taken with a single dash (-root), the way screensaver frontends pass the options every
  // display hack accepts. Such a word is then never one of the program's own words.
  bool single_dash = false;
  // Stores the values in the settings; throws Failure (usage_error) on a bad value. `option` is the
  // option as written ("--frames"). Null when the option only chooses its host.
  void (*apply)(Settings& settings, std::string_view option, OptionValues values) = nullptr;

  constexpr std::size_t value_count() const {
    std::size_t n = 0;
    for (const std::string_view v : values) {
      if (!v.empty()) ++n;
    }
    return n;
  }
};

// Options that more than one host takes: hosts list them among their own.
extern const OptionRow kScaleModeOption;  // --scale-mode MODE
extern const OptionRow kSecondsOption;    // --seconds S

struct HostDescriptor {
  // The host's folder name and its build switch's (GLIMMORA_WINDOW for "window").
  std::string_view name;
  // How a refusal names the kind of run it makes: "option --monitor only applies to the window
  // (--windowed)".
  std::string_view named_as;
  // What a build without it lacks: "this glimmora was built without the window (SDL2)".
  std::string_view lacks;
  // It runs the program: it takes the options of any run (--frames, --seed ...).
  bool runs_program = true;
  // It may be chosen when no option chooses a host: the first such host in the list whose runner says
  // it is available runs. The options such a host takes are accepted without an option that chooses.
  bool automatic = false;
  // It writes an output file that --force replaces.
  bool forced_output = false;
  // The options it takes, in the order --help lists them (its own and shared ones).
  std::span<const OptionRow* const> options;
  // Checks that the options given for it go together, after each was read; throws Failure
  // (usage_error). Null: nothing to check.
  void (*check)(const Settings& settings) = nullptr;
  // Changes what every run takes for a run of this host (a guest is quiet unless asked not to be).
  // Null: nothing.
  void (*adjust_run)(run::RunConfig& run, const Settings& settings) = nullptr;
};

// How a build that has the host runs it. Defined in the host's own library.
struct HostRunner {
  // Can run here now: asked of a host that may be chosen automatically. Null: always.
  bool (*available)() = nullptr;
  // Why it cannot run although the environment names where it would (a display that cannot be
  // opened), "" otherwise; for the message when no host can run. Null: nothing to say.
  std::string (*why_not)() = nullptr;
  // Runs it; returns the exit status or throws Failure.
  int (*run)(const run::RunConfig& run, const Settings& settings) = nullptr;
};

// --stay picks its own seed: refuses --stay with --seed.
void check_stay(const Settings& settings);

}  // namespace glimmora::run
