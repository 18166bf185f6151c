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

#include "picture/layout.h"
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

enum class Mode { Auto, Help, Version, ExportScene, Headless, Window, Terminal, Record, Guest, FlashReport };

using picture::ScaleMode;
enum class Colors { Auto, TrueColor, Palette256 };
using picture::Size;

struct Options {
  Mode mode = Mode::Auto;

  // --export-scene N FILE
  int export_scene = 0;
  std::string export_file;

  // Any run.
  std::optional<std::uint32_t> frames;  // --frames N: Escape waits when frame N reads the keyboard
  std::string keys;                     // --keys LIST (FRAME:KEY,...), checked by parse_keys
  std::optional<std::uint16_t> seed;    // --seed N
  std::string trace;                    // --trace FILE
  std::optional<int> scene;             // --scene N: the scene to start on
  bool stay = false;                    // --stay: on the first scene as long as the program allows
  bool quiet = false;                   // --quiet: no banner and no exit message

  // Window (and guest: the scale mode).
  bool windowed = false;
  ScaleMode scale_mode = ScaleMode::Sharp;
  std::optional<int> monitor;  // --monitor N
  bool all_monitors = false;   // --monitor all

  // Guest: drawing into a window another program gives (screensavers).
  bool root = false;                       // --root
  std::optional<std::uint32_t> window_id;  // --window-id ID
  bool banner = false;                     // --banner: the banner and exit message, which a guest leaves out

  // Terminal.
  Colors colors = Colors::Auto;

  // Recorder.
  std::string record_file;
  std::optional<double> seconds;
  std::optional<double> start;  // --start S: display time at which the recording begins
  std::optional<int> fps;
  std::optional<Size> size;
  std::optional<int> scale;
  bool force = false;

  // Any run that shows the program: --gentle.
  bool gentle = false;
  // The flash report: JSON instead of a table.
  bool json = false;

  // The words for the program itself: argv[0] and every word that is not a long option or its value.
  std::vector<std::string> program_words;
  // Every word of the command line, the program's name included: the exit status of a run.
  int word_count = 0;
};

// A set of modes: those an option may be given with.
class Modes {
 public:
  constexpr Modes() = default;
  constexpr Modes(std::initializer_list<Mode> modes) {
    for (const Mode m : modes) bits_ |= bit(m);
  }
  constexpr bool contains(Mode m) const { return (bits_ & bit(m)) != 0; }
  constexpr int size() const { return std::popcount(bits_); }
  constexpr bool operator==(const Modes&) const = default;

 private:
  static constexpr unsigned bit(Mode m) { return 1u << static_cast<unsigned>(m); }
  unsigned bits_ = 0;
};

// The kinds of run that show the program (everything but help, version and scene export).
inline constexpr Modes kRunModes{Mode::Headless, Mode::Window, Mode::Terminal,
                                 Mode::Record,   Mode::Guest,  Mode::FlashReport};

// The words given to one long option, in order.
using OptionValues = std::span<const std::string_view>;

// One long option. The parser, the refusal of options that do not apply to the chosen mode and the
// --help text are all made from the table of these.
struct OptionEntry {
  // Without the leading "--".
  std::string_view name;
  // Names of the words it takes, in order ("N", "FILE"); "" for none.
  std::array<std::string_view, 2> values = {};
  // The modes it may be given with, its own mode for one that selects a mode. With no mode given, it
  // is accepted when it may be given with the window or the terminal, one of which the run will use.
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
  // Stores the values in Options, after the mode is set; throws Failure on a bad value. `option` is the
  // option as written ("--frames"). Null when the option only selects its mode.
  void (*apply)(Options& o, std::string_view option, OptionValues values) = nullptr;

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
