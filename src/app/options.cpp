#include "app/options.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/host_list.h"
#include "app/warning.h"
#include "core/GLIMMORA.h"
#include "run/option_values.h"
#include "run/scene_choice.h"

#ifndef GLIMMORA_VERSION
#error "GLIMMORA_VERSION is set by the build from the project's version"
#endif

namespace glimmora::app {
namespace {

using run::parse_integer;
using run::usage_error;

// The headings of the sections of the help.
std::string_view section_title(run::Section section) {
  switch (section) {
    case run::Section::ProgramSwitches:
      return "The same as options (also with one dash, as screensaver settings write them)";
    case run::Section::Picture:
      return "Where the picture goes (by default the window when a display is available, else the terminal)";
    case run::Section::AnyRun:
      return "Any run";
    case run::Section::Other:
      break;
  }
  return "Other";
}

// The value of --scene-frames or --frame-wait as the program's own switch, which it reads in its
// place on the command line: the last of them wins, as it does among the switches themselves
// (difference D13).
void add_switch(run::Settings& o, char letter, std::string_view option, std::string_view value,
                std::uint16_t low) {
  const std::uint16_t n = parse_integer<std::uint16_t>(option, value, low, 65535);
  o.program_words.push_back(letter + std::to_string(n));
}

// The command line's own options: the program's switches as options, and those of any run, which
// every host that runs the program takes.
constexpr run::OptionRow kRunOptions[] = {
    {.name = "scene-frames",
     .values = {"N"},
     .section = run::Section::ProgramSwitches,
     .help = "as Pn: frames from one scene choice to the next, 1..65535 (also -scene-frames)",
     .description = "The same as the switch Pn, from 1 to 65535, in the form screensaver settings can "
                    "read back.",
     .single_dash = true,
     .apply = [](run::Settings& o, std::string_view option,
                 OptionValues v) { add_switch(o, 'P', option, v[0], 1); }},
    {.name = "frame-wait",
     .values = {"MS"},
     .section = run::Section::ProgramSwitches,
     .help = "as Cn: wait after each frame in milliseconds, 0..65535 (also -frame-wait)",
     .description = "The same as the switch Cn, from 0 to 65535, in the form screensaver settings can "
                    "read back.",
     .single_dash = true,
     .apply = [](run::Settings& o, std::string_view option,
                 OptionValues v) { add_switch(o, 'C', option, v[0], 0); }},
    {.name = "frames",
     .values = {"N"},
     .section = run::Section::AnyRun,
     .help = "end after frame N (Escape waiting when frame N reads the keyboard)",
     .description =
         "End after frame N (1 to 4000000000): Escape is waiting when frame N reads the keyboard, ahead "
         "of any other waiting key.",
     .apply =
         [](run::Settings& o, std::string_view option, OptionValues v) {
           o.frames = parse_integer<std::uint32_t>(option, v[0], 1, 4'000'000'000u);
         }},
    {.name = "keys",
     .values = {"LIST"},
     .section = run::Section::AnyRun,
     .help = "keys to press, FRAME:KEY separated by commas; KEY is a character, esc,\n"
             "or a key code of two or more digits (0:esc: Escape before the first scene)",
     .description =
         "Press keys during the run: FRAME:KEY items separated by commas, such as 200:1,900:esc. KEY is "
         "one character, esc, or a key code of two or more digits (0 is the character 0, 00 the code 0). A "
         "key is waiting when frame FRAME reads the keyboard; keys due together are read one per frame, "
         "oldest first; 0:esc has Escape waiting before the first scene is drawn.",
     .apply =
         [](run::Settings& o, std::string_view, OptionValues v) {
           o.keys = std::string(v[0]);
           parse_keys(o.keys);  // checked now, before anything starts
         }},
    {.name = "seed",
     .values = {"N"},
     .section = run::Section::AnyRun,
     .help = "seed the random numbers with N (0..65535) instead of the clock",
     .description =
         "Seed the random numbers with N (0 to 65535) instead of the clock: the same seed gives the "
         "same run, scene for scene and colour for colour.",
     .apply = [](run::Settings& o, std::string_view option,
                 OptionValues v) { o.seed = parse_integer<std::uint16_t>(option, v[0], 0, 65535); }},
    {.name = "scene",
     .values = {"N"},
     .section = run::Section::AnyRun,
     .help = "start on scene N (0..27) (also -scene)",
     .description = "Start on scene N (0 to 27). The program picks its first scene from the seed of its "
                    "random numbers, so this picks the seed: the first one from the clock's (or from "
                    "--seed N) on whose run starts on scene N. The run is then an ordinary one.",
     .single_dash = true,
     .apply = [](run::Settings& o, std::string_view option,
                 OptionValues v) { o.scene = parse_integer<int>(option, v[0], 0, 27); }},
    {.name = "stay",
     .section = run::Section::AnyRun,
     .help = "stay on the first scene (or --scene N) as long as the program allows (also -stay)",
     .description = "Stay on the first scene, or on scene N with --scene N, as long as the program allows: "
                    "it runs with P65535, the longest time between scene choices, and with a seed that "
                    "makes its first choice, 13107 frames in, fall on the same scene again (which is drawn "
                    "anew with other bands, and faded over to). The next scene comes 65535 frames later: "
                    "about 56 minutes in all at C30. It wins over Pn and --scene-frames, and takes no "
                    "--seed.",
     .single_dash = true,
     .apply = [](run::Settings& o, std::string_view, OptionValues) { o.stay = true; }},
    {.name = "quiet",
     .section = run::Section::AnyRun,
     .help = "no banner and no exit message (errors still go to standard error)",
     .description = "Print neither the banner nor the exit message. Errors still go to standard error.",
     .apply = [](run::Settings& o, std::string_view, OptionValues) { o.quiet = true; }},
    {.name = "trace",
     .values = {"FILE"},
     .section = run::Section::AnyRun,
     .help = "write the run's events as JSON Lines to FILE",
     .description =
         "Write the run's events to FILE as JSON Lines, in the order they happen: start (the scene drawn "
         "at start-up), upload (every palette upload, its 256 colours as hex digits), choice (a scene "
         "chosen, with its band width), switch (a page switch), key (a key read by the frame loop) and "
         "end (the last frame and the exit status). Frames are numbered from 1 as the frame loop counts "
         "them, 0 for start-up.",
     .apply =
         [](run::Settings& o, std::string_view option, OptionValues v) {
           o.trace = std::string(v[0]);
           if (o.trace.empty()) usage_error("option " + std::string(option) + " needs a FILE");
         }},
    {.name = "gentle",
     .section = run::Section::AnyRun,
     .help = "show the colours gently: softer, slower to change, no saturated red, a fade in",
     .description =
         "Show the same run in gentle colours: less contrast and saturation, no saturated red, no "
         "colour's brightness changing faster than a set rate, and a fade in from black at the start. "
         "Only what is shown changes: the program runs exactly as without it (its trace is the same). "
         "Measured with --flash-report, a gentle run has no flash over the WCAG 2.x thresholds and no "
         "high-contrast striped pattern.",
     .apply = [](run::Settings& o, std::string_view, OptionValues) { o.gentle = true; }},
    {.name = "force",
     .section = run::Section::AnyRun,
     .help = "replace an existing --record or --trace FILE",
     .description = "Replace an existing --record or --trace FILE. Only a regular file is ever replaced "
                    "(never a folder, FIFO or device), it keeps its permissions, and it is replaced only "
                    "when the new one is complete.",
     .apply = [](run::Settings& o, std::string_view, OptionValues) { o.force = true; }},
};

// --help and --version, which choose modes of their own.
constexpr run::OptionRow kHelpOption = {.name = "help",
                                        .chooses = true,
                                        .section = run::Section::Other,
                                        .help = "show this help",
                                        .description = "Show a summary of the options and exit."};
constexpr run::OptionRow kVersionOption = {
    .name = "version",
    .chooses = true,
    .section = run::Section::Other,
    .help = "show the version",
    .description = "Show the version and the date and time of the build, and exit."};

constexpr SwitchEntry kSwitches[] = {
    {.synopsis = "Pn",
     .help = "frames from one scene choice to the next (default 1000)",
     .description = "Frames from one scene choice to the next; the default is 1000. The next scene is drawn "
                    "into the hidden page one row per frame while the visible one keeps cycling, then the "
                    "screen fades over to it."},
    {.synopsis = "Cn",
     .help = "wait after each frame in milliseconds (default 30)",
     .description = "Wait after each frame, in milliseconds; the default is 30. Every frame also waits for "
                    "the display's retrace, 70.086 times a second, so C0 runs at the display's own rate."},
};

// An entry of the table for a row, with the modes it is given with and the one it chooses.
OptionEntry entry_of(const run::OptionRow& row, Modes modes, std::optional<Mode> selects) {
  return {.name = row.name,
          .values = row.values,
          .modes = modes,
          .selects = selects,
          .section = section_title(row.section),
          .help = row.help,
          .description = row.description,
          .help_joins_previous = row.help_joins_previous,
          .single_dash = row.single_dash,
          .apply = row.apply};
}

// The table of every long option: the switches as options, then each host's options in the order of
// the list of hosts (an option that several hosts take where the first lists it, given with all of
// them), then those of any run, then help and the version; the sections in the order of
// run::Section.
std::vector<OptionEntry> make_table() {
  std::vector<std::pair<const run::OptionRow*, OptionEntry>> rows;
  const auto add = [&rows](const run::OptionRow& row, Mode mode, bool runs) {
    for (auto& [known, entry] : rows) {
      if (known != &row) continue;
      // An option that chooses belongs to the one host that lists it.
      if (row.chooses) throw std::logic_error("option --" + std::string(row.name) + " chooses two hosts");
      entry.modes.add(mode);
      return;
    }
    const Modes modes = runs ? run_modes() : Modes{mode};
    rows.emplace_back(&row, entry_of(row, modes, row.chooses ? std::optional(mode) : std::nullopt));
  };
  for (const run::OptionRow& row : kRunOptions) {
    if (row.section == run::Section::ProgramSwitches) add(row, Mode::Auto, true);
  }
  const auto hosts = host_list();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    for (const run::OptionRow* row : hosts[i].descriptor->options) add(*row, Mode::host(i), false);
  }
  for (const run::OptionRow& row : kRunOptions) {
    if (row.section != run::Section::ProgramSwitches) add(row, Mode::Auto, true);
  }
  add(kHelpOption, Mode::Help, false);
  add(kVersionOption, Mode::Version, false);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first->section < b.first->section; });
  std::vector<OptionEntry> table;
  for (const auto& [row, entry] : rows) table.push_back(entry);
  return table;
}

const std::vector<OptionEntry>& table() {
  static const std::vector<OptionEntry> kTable = make_table();
  return kTable;
}

const OptionEntry* find_option(std::string_view name) {
  for (const OptionEntry& entry : table()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The words people type for help and the version, taken as --help and --version. Every other word
// with one dash that is not an option's is the program's, which ignores it (difference D12).
std::optional<std::string_view> help_word(std::string_view word) {
  static constexpr std::string_view kHelp[] = {"-h", "-help", "-?", "/?"};
  static constexpr std::string_view kVersion[] = {"-v", "-version"};
  for (const std::string_view w : kHelp) {
    if (word == w) return "help";
  }
  for (const std::string_view w : kVersion) {
    if (word == w) return "version";
  }
  return std::nullopt;
}

// "--" and two or more characters; shorter words, "--" alone included, are the program's.
bool is_long_option(std::string_view word) {
  return word.size() >= 3 && word.substr(0, 2) == "--";
}

// "-name" or "-name=VALUE" for an option that is also taken with a single dash. Any other word with
// one dash is the program's (differences D5 and D13).
bool is_single_dash_option(std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  const std::string_view name = word.substr(1, word.find('=') - 1);
  const OptionEntry* entry = find_option(name);
  return entry && entry->single_dash;
}

// One long option as given, with its values: "--name VALUE...", or "--name=VALUE" for one value.
struct GivenOption {
  const OptionEntry* entry;
  std::string option;  // "--name", as messages quote it
  std::vector<std::string_view> values;
};

// Reads the option at argv[i] (behind its `dashes`) and the values behind it, leaving i at the last
// word taken.
GivenOption read_option(int argc, const char* const* argv, int& i, std::size_t dashes) {
  std::string_view name = std::string_view(argv[i]).substr(dashes);
  std::optional<std::string_view> inline_value;
  if (const auto eq = name.find('='); eq != std::string_view::npos) {
    inline_value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  const OptionEntry* entry = find_option(name);
  // Refused before anything starts, as a bad value is (difference D6).
  if (!entry) usage_error("unknown option '--" + std::string(name) + "'");

  GivenOption given{entry, std::string(dashes, '-') + std::string(name), {}};
  const std::size_t count = entry->value_count();
  if (inline_value) {
    if (count != 1) usage_error("option " + given.option + " does not take '=' with a value");
    given.values.push_back(*inline_value);
    return given;
  }
  for (std::size_t v = 0; v < count; ++v) {
    if (i + 1 >= argc) {
      usage_error("option " + given.option +
                  (count == 1 ? " needs a value" : " needs " + std::to_string(count) + " values"));
    }
    given.values.emplace_back(argv[++i]);
  }
  return given;
}

void apply_option(Options& o, const GivenOption& given) {
  if (const auto mode = given.entry->selects) {
    if (o.mode != Mode::Auto && o.mode != *mode) {
      usage_error("option " + given.option + " cannot be combined with the other mode given");
    }
    o.mode = *mode;
  }
  if (given.entry->apply) given.entry->apply(o, given.option, given.values);
}

// With no mode given, the run goes to a host that can be chosen automatically (the window or the
// terminal).
bool applies(const OptionEntry& entry, Mode mode) {
  if (mode != Mode::Auto) return entry.modes.contains(mode);
  const auto hosts = host_list();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (hosts[i].descriptor->automatic && entry.modes.contains(Mode::host(i))) return true;
  }
  return false;
}

// How a refusal names the modes an option belongs to.
std::string modes_text(Modes modes) {
  if (modes == run_modes()) return "a run of the program";
  std::string text;
  const auto hosts = host_list();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (modes.contains(Mode::host(i))) {
      text += (text.empty() ? "" : " or ") + std::string(hosts[i].descriptor->named_as);
    }
  }
  return text;
}

// Refuses an option given for a mode it does not belong to. When several are, the one that belongs to
// more modes is named (--frames before --fps), then the one listed first.
void refuse_options_outside_mode(Mode mode, const std::vector<bool>& given) {
  std::vector<const OptionEntry*> used;
  for (std::size_t row = 0; row < given.size(); ++row) {
    if (given[row]) used.push_back(&table()[row]);
  }
  std::stable_sort(used.begin(), used.end(), [](const OptionEntry* a, const OptionEntry* b) {
    return a->modes.size() > b->modes.size();
  });
  for (const OptionEntry* entry : used) {
    if (!applies(*entry, mode)) {
      usage_error("option --" + std::string(entry->name) + " only applies to " + modes_text(entry->modes));
    }
  }
}

// The descriptor of the host a mode runs; null for Auto, Help and Version.
const run::HostDescriptor* descriptor_of(Mode mode) {
  const auto index = mode.host_index();
  return index ? host_list()[*index].descriptor : nullptr;
}

// --force says to replace an output: there must be one.
void check_force(const Options& o) {
  const run::HostDescriptor* host = descriptor_of(o.mode);
  if (o.force && !(host && host->forced_output) && o.trace.empty())
    usage_error(
        "option --force replaces an existing output file: give it with --record FILE or --trace FILE");
}

// A line of the help: the option and its values, then its text from the help column on, the lines of
// the text after the first starting at that column too. An option too wide for the column, or listed on
// the line of the one above, is followed by three blanks instead.
constexpr std::size_t kHelpColumn = 21;

std::string help_entry(std::string_view synopsis, std::string_view text, bool joins_previous = false) {
  std::string line = joins_previous ? "; " : "  ";
  line += synopsis;
  const bool fits = !joins_previous && line.size() + 2 <= kHelpColumn;
  line += fits ? std::string(kHelpColumn - line.size(), ' ') : "   ";
  for (const char c : text) {
    line += c;
    if (c == '\n') line += std::string(kHelpColumn, ' ');
  }
  return line;
}

// Breaks `text` at blanks into lines of at most `width` characters (the last without its newline).
std::string wrapped(std::string_view text, std::size_t width) {
  std::string out, line;
  while (!text.empty()) {
    const auto blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
  }
  return out + line;
}

std::string synopsis(const OptionEntry& entry) {
  std::string text = "--" + std::string(entry.name);
  for (const std::string_view value : entry.values) {
    if (!value.empty()) text += " " + std::string(value);
  }
  return text;
}

}  // namespace

Mode Mode::named(std::string_view name) {
  const auto hosts = host_list();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (hosts[i].descriptor->name == name) return host(i);
  }
  throw std::invalid_argument("no host is named " + std::string(name));
}

Modes run_modes() {
  Modes modes;
  const auto hosts = host_list();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (hosts[i].descriptor->runs_program) modes.add(Mode::host(i));
  }
  return modes;
}

std::span<const OptionEntry> option_table() {
  return table();
}

std::span<const SwitchEntry> program_switches() {
  return kSwitches;
}

Options parse_command_line(int argc, const char* const* argv) {
  Options o;
  o.word_count = argc;
  o.program_words.emplace_back(argc > 0 && argv[0] ? argv[0] : "glimmora");
  const OptionEntry* const first = table().data();
  std::vector<bool> given(table().size());  // rows of the table used

  // Long options and their values come out of the command line; every other word is the program's,
  // in its place (difference D1).
  for (int i = 1; i < argc; ++i) {
    if (const auto name = help_word(argv[i])) {
      const OptionEntry* entry = find_option(*name);
      given[static_cast<std::size_t>(entry - first)] = true;
      apply_option(o, GivenOption{entry, argv[i], {}});
      continue;
    }
    std::size_t dashes = 2;
    if (!is_long_option(argv[i])) {
      if (!is_single_dash_option(argv[i])) {
        o.program_words.emplace_back(argv[i]);  // the program's own words; it ignores those it does not know
        continue;
      }
      dashes = 1;
    }
    const GivenOption option = read_option(argc, argv, i, dashes);
    given[static_cast<std::size_t>(option.entry - first)] = true;
    apply_option(o, option);
  }
  refuse_options_outside_mode(o.mode, given);
  check_force(o);
  if (const run::HostDescriptor* host = descriptor_of(o.mode); host && host->check) host->check(o);
  run::check_stay(o);
  return o;
}

std::vector<ScheduledKey> parse_keys(const std::string& list) {
  std::vector<ScheduledKey> keys;
  std::string_view rest = list;
  if (rest.empty()) usage_error("option --keys needs a list such as 200:1,900:esc");
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const auto colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= item.size()) {
      usage_error("option --keys takes FRAME:KEY items separated by commas, not '" + std::string(item) + "'");
    }
    ScheduledKey key{};
    key.frame = parse_integer<std::uint32_t>("--keys", item.substr(0, colon), 0, 4'000'000'000u);
    const std::string_view k = item.substr(colon + 1);
    if (k == "esc") {
      key.code = 27;
    } else if (k.size() == 1) {
      key.code = static_cast<std::uint8_t>(k[0]);
    } else {
      key.code = parse_integer<std::uint8_t>("--keys", k, 0, 255);
    }
    keys.push_back(key);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return keys;
}

namespace {

// Whether --help lists an option (difference D52). A Windows build lists only what it has: its users never
// meet the hosts of other systems that its list of hosts still names (the terminal, the recorder), and asking
// for one says that this build lacks it. Elsewhere --help reads the same in every build.
bool in_help(const OptionEntry& entry) {
#ifdef _WIN32
  const auto hosts = host_list();
  bool for_hosts_only = true;
  for (const Mode m : {Mode::Auto, Mode::Help, Mode::Version}) {
    if (entry.modes.contains(m)) for_hosts_only = false;
  }
  if (!for_hosts_only) return true;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (hosts[i].runner && entry.modes.contains(Mode::host(i))) return true;
  }
  return false;
#else
  (void)entry;
  return true;
#endif
}

}  // namespace

std::string usage_text() {
  std::string text =
      "Usage: glimmora [OPTIONS] [Pn] [Cn]\n"
      "\n"
      "A full-screen colour-cycling display: one of 28 integer scenes, animated only by its palette.\n"
      "\n" +
      wrapped(std::string(kPhotosensitivityWarning) + " Start it with --gentle for the gentle mode.", 100) +
      "\n"
      "\n"
      "The program's own switches (the number directly behind the letter):\n";
  for (const SwitchEntry& sw : kSwitches) text += help_entry(sw.synopsis, sw.help) + "\n";
  std::string_view section;
  for (const OptionEntry& entry : table()) {
    if (!in_help(entry)) continue;
    if (entry.help_joins_previous) {
      text.pop_back();  // the line of the option above goes on
      text += help_entry(synopsis(entry), entry.help, true) + "\n";
      continue;
    }
    if (entry.section != section) {
      section = entry.section;
      text += "\n" + std::string(section) + ":\n";
    }
    text += help_entry(synopsis(entry), entry.help) + "\n";
  }
  text +=
      "\n"
      "Keys: Escape ends the program, 1 moves to the next scene (it is drawn first: it shows 5 to 6\n"
      "seconds later at C30), Space pauses and resumes (the window and the terminal; any other key\n"
      "or a click resumes too); in the window F11 or Alt+Enter switch between full screen and a window.\n"
      "Exit status: a run that shows the program exits with the number of words on the command line,\n"
      "the program's name included (1 for a plain 'glimmora'), which the system takes modulo 256, so\n"
#ifdef _WIN32
      "that a long command line can end with a number that also stands for an error. --export-scene\n"
      "exits with 0 once the file is complete. Errors: 64 bad option or value, 69 no display or a kind\n"
      "of run this build lacks, 70 internal error, 73 file exists or cannot be created, 74 write\n"
      "failed, 128+N ended at once by Ctrl+C (130), Ctrl+Break (149) or closing the console (143).\n";
#else
      "that a long command line can end with a number that also stands for an error. --record and\n"
      "--export-scene exit with 0 once the file is complete, --root and --window-id with 0 when the\n"
      "screensaver ends them. Errors: 64 bad option or value, 69 no\n"
      "display, terminal or ffmpeg, 70 internal error, 73 file exists or cannot be created, 74 write\n"
      "failed, 128+N ended by signal N.\n";
#endif
  return text;
}

std::string version_text() {
  return std::string("glimmora " GLIMMORA_VERSION " (built ") + build_time + " " + build_date + ")\n";
}

run::RunConfig run_config(const Options& o) {
  run::RunConfig config;
  config.frames = o.frames;
  if (!o.keys.empty()) config.keys = parse_keys(o.keys);
  config.seed = o.seed;
  config.trace = o.trace;
  config.force = o.force;
  config.gentle = o.gentle;
  config.program_words = o.program_words;
  config.word_count = o.word_count;
  config.quiet = o.quiet;
  // --scene and --stay choose the seed (difference D14).
  if (o.stay || o.scene) {
    // The seed the program would take from the clock: the low 16 bits of the time in seconds.
    const auto clock_seed =
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::time(nullptr)) & 0xffffu);
    if (o.stay) {
      config.seed = run::stay_seed(o.scene.value_or(clock_seed % run::kScenes));
      config.program_words.push_back("P" + std::to_string(run::kStayLength));
    } else {
      config.seed = run::seed_for_scene(*o.scene, o.seed.value_or(clock_seed));
    }
  }
  if (const run::HostDescriptor* host = descriptor_of(o.mode); host && host->adjust_run)
    host->adjust_run(config, o);
  return config;
}

}  // namespace glimmora::app
