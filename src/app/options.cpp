#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/GLIMMORA.h"
#include "hosts/window_id.h"

#ifndef GLIMMORA_VERSION
#error "GLIMMORA_VERSION is set by the build from the project's version"
#endif

namespace glimmora::app {
namespace {

// Control characters of the words quoted in a message are shown as \xNN, so that the message stays
// one line of plain text whatever was typed.
std::string printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

[[noreturn]] void usage_error(const std::string& message) {
  throw Failure(kExitUsage, printable(message) + " (see 'glimmora --help')");
}

template <typename T>
T parse_integer(std::string_view option, std::string_view text, T low, T high) {
  T value{};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
    usage_error("option " + std::string(option) + " takes a whole number from " + std::to_string(low) +
                " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

double parse_seconds(std::string_view option, std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value <= 0 ||
      value > 1e6) {
    usage_error("option " + std::string(option) + " takes a number of seconds above 0, not '" + copy + "'");
  }
  return value;
}

Size parse_size(std::string_view option, std::string_view text) {
  const auto x = text.find_first_of("xX");
  if (x == std::string_view::npos) {
    usage_error("option " + std::string(option) + " takes WIDTHxHEIGHT, such as 1280x960, not '" +
                std::string(text) + "'");
  }
  Size s;
  s.width = parse_integer<int>(option, text.substr(0, x), 16, 7680);
  s.height = parse_integer<int>(option, text.substr(x + 1), 16, 4320);
  return s;
}

// Picks one of a few words; the message lists them as "a, b or c".
template <typename T>
T parse_choice(std::string_view option, std::string_view text,
               std::initializer_list<std::pair<std::string_view, T>> choices) {
  std::string listed;
  std::size_t n = 0;
  for (const auto& [word, value] : choices) {
    if (word == text) return value;
    if (n > 0) listed += n + 1 == choices.size() ? " or " : ", ";
    listed += word;
    ++n;
  }
  usage_error("option " + std::string(option) + " takes " + listed + ", not '" + std::string(text) + "'");
}

// Sections of the help.
constexpr std::string_view kPicture =
    "Where the picture goes (by default the window when a display is available, else the terminal)";
constexpr std::string_view kAnyRun = "Any run";
constexpr std::string_view kOther = "Other";

constexpr OptionSpec kOptions[] = {
    {.name = "windowed",
     .modes = {Mode::Window},
     .selects = Mode::Window,
     .section = kPicture,
     .help = "a resizable window instead of full screen",
     .apply = [](Options& o, std::string_view, OptionValues) { o.windowed = true; }},
    {.name = "scale-mode",
     .values = {"MODE"},
     .modes = {Mode::Window, Mode::Guest},
     .section = kPicture,
     .help = "sharp (default), smooth or nearest",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.scale_mode = parse_choice<ScaleMode>(
               option, v[0],
               {{"sharp", ScaleMode::Sharp}, {"smooth", ScaleMode::Smooth}, {"nearest", ScaleMode::Nearest}});
         }},
    {.name = "monitor",
     .values = {"N"},
     .modes = {Mode::Window},
     .section = kPicture,
     .help = "full screen on monitor N (0: the primary one, the default), or 'all' of them",
     .description = "The monitor for full screen (and where the window opens with --windowed), numbered "
                    "from 0 as the display server lists them, the primary monitor first. 'all' shows the "
                    "same picture on every monitor at once, a window on each; a key in any of them reaches "
                    "the program.",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           if (v[0] == "all") {
             o.all_monitors = true;
             o.monitor.reset();
             return;
           }
           int n = 0;
           const auto [end, error] = std::from_chars(v[0].data(), v[0].data() + v[0].size(), n);
           if (v[0].empty() || error != std::errc() || end != v[0].data() + v[0].size() || n < 0 || n > 63) {
             usage_error("option " + std::string(option) +
                         " takes a monitor number from 0 to 63 or all, not '" + std::string(v[0]) + "'");
           }
           o.monitor = n;
           o.all_monitors = false;
         }},
    {.name = "root",
     .modes = {Mode::Guest},
     .selects = Mode::Guest,
     .section = kPicture,
     .help = "draw into the screensaver's window (or the desktop), as a display hack does\n"
             "(also -root)",
     .description = "Draws into the window named by XSCREENSAVER_WINDOW (hexadecimal with 0x, or decimal), "
                    "else into the virtual root window (__SWM_VROOT), else the root window, as a display "
                    "hack of a screensaver does: the picture in its 4:3 shape centred on black, following "
                    "the window's size, with no keys read and nothing done to the pointer or the screen "
                    "saver. It ends when asked to (SIGTERM), when the window is destroyed or when the X "
                    "server goes away.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view, OptionValues) { o.root = true; }},
    {.name = "window-id",
     .values = {"ID"},
     .modes = {Mode::Guest},
     .selects = Mode::Guest,
     .section = kPicture,
     .help = "draw into the X window ID (0x... or decimal) as --root does (also -window-id)",
     .description = "As --root, into the window ID made by another program (the preview of a screensaver's "
                    "settings); it wins over --root.",
     .single_dash = true,
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.window_id = hosts::parse_window_id(v[0]);
           if (!o.window_id) {
             usage_error("option " + std::string(option) +
                         " takes a window id, hexadecimal with 0x or decimal, not '" + std::string(v[0]) +
                         "'");
           }
         }},
    {.name = "terminal",
     .modes = {Mode::Terminal},
     .selects = Mode::Terminal,
     .section = kPicture,
     .help = "draw in the terminal"},
    {.name = "colors",
     .values = {"MODE"},
     .modes = {Mode::Terminal},
     .section = kPicture,
     .help = "truecolor or 256 (terminal; default: what the terminal says it supports)",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.colors = parse_choice<Colors>(option, v[0],
                                           {{"truecolor", Colors::TrueColor}, {"256", Colors::Palette256}});
         }},
    {.name = "record",
     .values = {"FILE"},
     .modes = {Mode::Record},
     .selects = Mode::Record,
     .section = kPicture,
     .help = "record to FILE (.gif, .png, a %d PNG sequence, .mp4, .webm, .mkv)",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.record_file = std::string(v[0]);
           if (o.record_file.empty()) usage_error("option " + std::string(option) + " needs a FILE");
         }},
    {.name = "seconds",
     .values = {"S"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "length of the recording in seconds of display time",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.seconds = parse_seconds(option, v[0]); }},
    {.name = "fps",
     .values = {"N"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "video frame rate (default 70)",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.fps = parse_integer<int>(option, v[0], 1, 240); }},
    {.name = "size",
     .values = {"WxH"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "output size",
     .apply = [](Options& o, std::string_view option, OptionValues v) { o.size = parse_size(option, v[0]); }},
    {.name = "scale",
     .values = {"N"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "output scale",
     .help_joins_previous = true,
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.scale = parse_integer<int>(option, v[0], 1, 24); }},
    {.name = "force",
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "replace an existing recording",
     .apply = [](Options& o, std::string_view, OptionValues) { o.force = true; }},
    {.name = "headless",
     .modes = {Mode::Headless},
     .selects = Mode::Headless,
     .section = kPicture,
     .help = "run with no picture on the virtual clock"},

    {.name = "frames",
     .values = {"N"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "end after frame N (Escape waiting when frame N reads the keyboard)",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.frames = parse_integer<std::uint32_t>(option, v[0], 1, 4'000'000'000u);
         }},
    {.name = "keys",
     .values = {"LIST"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "keys to press, FRAME:KEY separated by commas; KEY is a character, esc,\n"
             "or a key code of two or more digits (0:esc: Escape before the first scene)",
     .apply =
         [](Options& o, std::string_view, OptionValues v) {
           o.keys = std::string(v[0]);
           parse_keys(o.keys);  // checked now, before anything starts
         }},
    {.name = "seed",
     .values = {"N"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "seed the random numbers with N (0..65535) instead of the clock",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.seed = parse_integer<std::uint16_t>(option, v[0], 0, 65535); }},
    {.name = "trace",
     .values = {"FILE"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "write the run's events as JSON Lines to FILE",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.trace = std::string(v[0]);
           if (o.trace.empty()) usage_error("option " + std::string(option) + " needs a FILE");
         }},

    {.name = "export-scene",
     .values = {"N", "FILE"},
     .modes = {Mode::ExportScene},
     .selects = Mode::ExportScene,
     .section = kOther,
     .help = "write scene N (0..27) as FILE (.pgm or .png) and exit",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.export_scene = parse_integer<int>(option, v[0], 0, 27);
           o.export_file = std::string(v[1]);
           if (o.export_file.empty()) {
             usage_error("option " + std::string(option) + " needs a FILE ending in .pgm or .png");
           }
         }},
    {.name = "help",
     .modes = {Mode::Help},
     .selects = Mode::Help,
     .section = kOther,
     .help = "show this help"},
    {.name = "version",
     .modes = {Mode::Version},
     .selects = Mode::Version,
     .section = kOther,
     .help = "show the version"},
};

const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// "--" and two or more characters; shorter words, "--" alone included, are the program's.
bool is_long_option(std::string_view word) {
  return word.size() >= 3 && word.substr(0, 2) == "--";
}

// "-name" or "-name=VALUE" for an option that is also taken with a single dash. Any other word with
// one dash is the program's.
bool is_single_dash_option(std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  const std::string_view name = word.substr(1, word.find('=') - 1);
  const OptionSpec* spec = find_option(name);
  return spec && spec->single_dash;
}

// One long option as given, with its values: "--name VALUE...", or "--name=VALUE" for one value.
struct GivenOption {
  const OptionSpec* spec;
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
  const OptionSpec* spec = find_option(name);
  if (!spec) usage_error("unknown option '--" + std::string(name) + "'");

  GivenOption given{spec, std::string(dashes, '-') + std::string(name), {}};
  const std::size_t count = spec->value_count();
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
  if (const auto mode = given.spec->selects) {
    if (o.mode != Mode::Auto && o.mode != *mode) {
      usage_error("option " + given.option + " cannot be combined with the other mode given");
    }
    o.mode = *mode;
  }
  if (given.spec->apply) given.spec->apply(o, given.option, given.values);
}

// With no mode given, the run goes to the window or the terminal.
bool applies(const OptionSpec& spec, Mode mode) {
  if (mode == Mode::Auto) return spec.modes.contains(Mode::Window) || spec.modes.contains(Mode::Terminal);
  return spec.modes.contains(mode);
}

// How a refusal names the modes an option belongs to.
std::string modes_text(Modes modes) {
  if (modes == kRunModes) return "a run of the program";
  static constexpr std::pair<Mode, std::string_view> kNames[] = {
      {Mode::Headless, "--headless"},
      {Mode::Window, "the window (--windowed)"},
      {Mode::Terminal, "the terminal (--terminal)"},
      {Mode::Record, "--record"},
      {Mode::Guest, "a screensaver's window (--root, --window-id)"},
      {Mode::ExportScene, "--export-scene"},
  };
  std::string text;
  for (const auto& [mode, name] : kNames) {
    if (modes.contains(mode)) text += (text.empty() ? "" : " or ") + std::string(name);
  }
  return text;
}

// Refuses an option given for a mode it does not belong to. When several are, the one that belongs to
// more modes is named (--frames before --fps), then the one listed first.
void refuse_options_outside_mode(Mode mode, const std::vector<bool>& given) {
  std::vector<const OptionSpec*> used;
  for (std::size_t row = 0; row < given.size(); ++row) {
    if (given[row]) used.push_back(&kOptions[row]);
  }
  std::stable_sort(used.begin(), used.end(), [](const OptionSpec* a, const OptionSpec* b) {
    return a->modes.size() > b->modes.size();
  });
  for (const OptionSpec* spec : used) {
    if (!applies(*spec, mode)) {
      usage_error("option --" + std::string(spec->name) + " only applies to " + modes_text(spec->modes));
    }
  }
}

void check_recording(const Options& o) {
  if (o.mode != Mode::Record) return;
  if (o.seconds && o.frames) usage_error("give either --seconds or --frames for --record, not both");
  if (!o.seconds && !o.frames)
    usage_error("--record needs the length of the recording: --seconds S or --frames N");
  if (o.size && o.scale) usage_error("give either --size or --scale, not both");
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

std::string synopsis(const OptionSpec& spec) {
  std::string text = "--" + std::string(spec.name);
  for (const std::string_view value : spec.values) {
    if (!value.empty()) text += " " + std::string(value);
  }
  return text;
}

}  // namespace

std::span<const OptionSpec> option_table() {
  return kOptions;
}

Options parse_command_line(int argc, const char* const* argv) {
  Options o;
  o.word_count = argc;
  o.program_words.emplace_back(argc > 0 && argv[0] ? argv[0] : "glimmora");
  std::vector<bool> given(std::size(kOptions));  // rows of the table used

  for (int i = 1; i < argc; ++i) {
    std::size_t dashes = 2;
    if (!is_long_option(argv[i])) {
      if (!is_single_dash_option(argv[i])) {
        o.program_words.emplace_back(argv[i]);  // the program's own words; it ignores those it does not know
        continue;
      }
      dashes = 1;
    }
    const GivenOption option = read_option(argc, argv, i, dashes);
    given[static_cast<std::size_t>(option.spec - kOptions)] = true;
    apply_option(o, option);
  }
  refuse_options_outside_mode(o.mode, given);
  check_recording(o);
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

std::string usage_text() {
  std::string text =
      "Usage: glimmora [OPTIONS] [Pn] [Cn]\n"
      "\n"
      "A full-screen colour-cycling display: one of 28 integer scenes, animated only by its palette.\n"
      "\n"
      "The program's own switches (the number directly behind the letter):\n";
  text += help_entry("Pn", "frames from one scene choice to the next (default 1000)") + "\n";
  text += help_entry("Cn", "wait after each frame in milliseconds (default 30)") + "\n";
  std::string_view section;
  for (const OptionSpec& spec : kOptions) {
    if (spec.help_joins_previous) {
      text.pop_back();  // the line of the option above goes on
      text += help_entry(synopsis(spec), spec.help, true) + "\n";
      continue;
    }
    if (spec.section != section) {
      section = spec.section;
      text += "\n" + std::string(section) + ":\n";
    }
    text += help_entry(synopsis(spec), spec.help) + "\n";
  }
  text +=
      "\n"
      "Keys: Escape ends the program, 1 moves to the next scene.\n"
      "Exit status: the number of words on the command line, the program's name included\n"
      "(1 for a plain 'glimmora'); 64 and above for errors.\n";
  return text;
}

std::string version_text() {
  return std::string("glimmora " GLIMMORA_VERSION " (built ") + build_time + " " + build_date + ")\n";
}

}  // namespace glimmora::app
