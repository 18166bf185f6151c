// The command line: long options for the host, and the program's own words (P500, C20, ...), which
// are passed on untouched.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/colour_mode.h"
#include "picture/layout.h"
#include "run/host_descriptor.h"
#include "run/session.h"
#include "system/failure.h"

namespace glimmora::app {

// Exit codes for failures (a normal run exits with its command-line word count).
using system::kExitCantCreate;
using system::kExitIo;
using system::kExitSoftware;
using system::kExitUnavailable;
using system::kExitUsage;
// A failure a user can meet: one message for stderr and an exit code.
using system::Failure;

// A kind of run: none chosen (the automatic choice), help, the version, or one of the hosts of
// host_list().
class Mode {
 public:
  static const Mode Auto;
  static const Mode Help;
  static const Mode Version;
  // The mode of the host at `index` in host_list().
  static constexpr Mode host(std::size_t index) {
    return Mode(static_cast<std::uint8_t>(kFirstHost + index));
  }
  // The mode of the host named `name` ("window"); throws std::invalid_argument for a name no host has.
  static Mode named(std::string_view name);

  // The host's place in host_list(); none for Auto, Help and Version.
  constexpr std::optional<std::size_t> host_index() const {
    if (id_ < kFirstHost) return std::nullopt;
    return static_cast<std::size_t>(id_ - kFirstHost);
  }
  constexpr unsigned id() const { return id_; }
  friend constexpr bool operator==(Mode, Mode) = default;

 private:
  static constexpr std::uint8_t kFirstHost = 3;
  constexpr explicit Mode(std::uint8_t id) : id_(id) {}
  std::uint8_t id_ = 0;
};
inline constexpr Mode Mode::Auto{0};
inline constexpr Mode Mode::Help{1};
inline constexpr Mode Mode::Version{2};

using hosts::term::ColourMode;
using picture::ScaleMode;
using picture::Size;

// What the command line gives: the kind of run, and what its options set.
struct Options : run::Settings {
  Mode mode = Mode::Auto;
};

// A set of modes: those an option may be given with.
class Modes {
 public:
  constexpr Modes() = default;
  constexpr Modes(std::initializer_list<Mode> modes) {
    for (const Mode m : modes) add(m);
  }
  constexpr void add(Mode m) { bits_ |= bit(m); }
  constexpr bool contains(Mode m) const { return (bits_ & bit(m)) != 0; }
  constexpr int size() const { return std::popcount(bits_); }
  constexpr bool operator==(const Modes&) const = default;

 private:
  static constexpr std::uint32_t bit(Mode m) { return std::uint32_t{1} << m.id(); }
  std::uint32_t bits_ = 0;
};

// The kinds of run that show the program: every host that runs it (not help, the version or scene
// export).
Modes run_modes();

using run::OptionValues;

// One long option as the command line uses it: a row of a host's descriptor or of the command line's
// own, with the modes it may be given with. The parser, the refusal of options that do not apply to
// the chosen mode and the --help text are all made from the table of these.
struct OptionEntry {
  // Without the leading "--".
  std::string_view name;
  // Names of the words it takes, in order ("N", "FILE"); "" for none.
  std::array<std::string_view, 2> values = {};
  // The modes it may be given with, its own mode for one that selects a mode. With no mode given, it
  // is accepted when it may be given with a host that can be chosen automatically (the window or the
  // terminal), one of which the run will use.
  Modes modes;
  // The mode it chooses, if it chooses one.
  std::optional<Mode> selects = {};
  // Heading of the group it is listed under.
  std::string_view section;
  // For --help: one line, with '\n' only where --help breaks a long one.
  std::string_view help;
  // A longer text for a manual page; empty when the help says it all.
  std::string_view description = {};
  // --help lists it on the line of the option above.
  bool help_joins_previous = false;
  // Also taken with a single dash (-root), the way screensaver frontends pass the options every
  // display hack accepts. Such a word is then never one of the program's own words.
  bool single_dash = false;
  // Stores the values in the settings, after the mode is set; throws Failure on a bad value. `option`
  // is the option as written ("--frames"). Null when the option only selects its mode.
  void (*apply)(run::Settings& settings, std::string_view option, OptionValues values) = nullptr;

  constexpr std::size_t value_count() const {
    std::size_t n = 0;
    for (const std::string_view v : values) {
      if (!v.empty()) ++n;
    }
    return n;
  }
};

// Every long option, in the order --help lists them; the options of a section are together.
std::span<const OptionEntry> option_table();

// One of the program's own switches (P500, C20), for --help and the manual page: the program reads
// them itself.
struct SwitchEntry {
  std::string_view synopsis;  // "Pn"
  std::string_view help;      // one line for --help
  std::string_view description;
};

// The program's own switches, in the order --help lists them.
std::span<const SwitchEntry> program_switches();

// Parses the command line; throws Failure(kExitUsage, ...) on a bad option or value.
Options parse_command_line(int argc, const char* const* argv);

using run::ScheduledKey;
// Parses a --keys list: FRAME:KEY separated by commas; KEY is one character, "esc", or a decimal code
// of two or more digits. Throws Failure(kExitUsage, ...).
std::vector<ScheduledKey> parse_keys(const std::string& list);

// What every kind of run takes, from the options (the --keys list parsed).
run::RunConfig run_config(const Options& options);

std::string usage_text();
std::string version_text();

}  // namespace glimmora::app
