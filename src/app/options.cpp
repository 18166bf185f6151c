#include "app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/GLIMMORA.h"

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

struct LongOption {
  std::string_view name;
  int values;  // words taken after the option
};

constexpr LongOption kLongOptions[] = {
    {"help", 0},   {"version", 0}, {"export-scene", 2}, {"headless", 0}, {"windowed", 0}, {"terminal", 0},
    {"record", 1}, {"frames", 1},  {"keys", 1},         {"seed", 1},     {"trace", 1},    {"scale-mode", 1},
    {"colors", 1}, {"seconds", 1}, {"fps", 1},          {"size", 1},     {"scale", 1},    {"force", 0},
};

void set_mode(Options& o, Mode mode, std::string_view option) {
  if (o.mode != Mode::Auto && o.mode != mode) {
    usage_error("option --" + std::string(option) + " cannot be combined with the other mode given");
  }
  o.mode = mode;
}

}  // namespace

Options parse_command_line(int argc, const char* const* argv) {
  Options o;
  o.word_count = argc;
  o.program_words.emplace_back(argc > 0 && argv[0] ? argv[0] : "glimmora");
  // Which options were given, to refuse those that do not apply to the chosen mode.
  std::vector<std::string_view> given;

  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.size() < 3 || word.substr(0, 2) != "--") {
      o.program_words.emplace_back(word);  // the program's own words; it ignores those it does not know
      continue;
    }
    std::string_view name = word.substr(2);
    std::optional<std::string_view> inline_value;
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const LongOption* known = nullptr;
    for (const auto& candidate : kLongOptions) {
      if (candidate.name == name) known = &candidate;
    }
    if (!known) usage_error("unknown option '--" + std::string(name) + "'");
    const std::string option = "--" + std::string(name);

    std::vector<std::string_view> values;
    if (inline_value) {
      if (known->values != 1) usage_error("option " + option + " does not take '=' with a value");
      values.push_back(*inline_value);
    } else {
      for (int v = 0; v < known->values; ++v) {
        if (i + 1 >= argc) {
          usage_error("option " + option +
                      (known->values == 1 ? " needs a value"
                                          : " needs " + std::to_string(known->values) + " values"));
        }
        values.emplace_back(argv[++i]);
      }
    }
    given.push_back(known->name);

    if (name == "help") {
      set_mode(o, Mode::Help, name);
    } else if (name == "version") {
      set_mode(o, Mode::Version, name);
    } else if (name == "export-scene") {
      set_mode(o, Mode::ExportScene, name);
      o.export_scene = parse_integer<int>(option, values[0], 0, 27);
      o.export_file = std::string(values[1]);
      if (o.export_file.empty()) usage_error("option --export-scene needs a FILE ending in .pgm or .png");
    } else if (name == "headless") {
      set_mode(o, Mode::Headless, name);
    } else if (name == "windowed") {
      set_mode(o, Mode::Window, name);
      o.windowed = true;
    } else if (name == "terminal") {
      set_mode(o, Mode::Terminal, name);
    } else if (name == "record") {
      set_mode(o, Mode::Record, name);
      o.record_file = std::string(values[0]);
      if (o.record_file.empty()) usage_error("option --record needs a FILE");
    } else if (name == "frames") {
      o.frames = parse_integer<std::uint32_t>(option, values[0], 1, 4'000'000'000u);
    } else if (name == "keys") {
      o.keys = std::string(values[0]);
      parse_keys(o.keys);  // checked now, before anything starts
    } else if (name == "seed") {
      o.seed = parse_integer<std::uint16_t>(option, values[0], 0, 65535);
    } else if (name == "trace") {
      o.trace = std::string(values[0]);
      if (o.trace.empty()) usage_error("option --trace needs a FILE");
    } else if (name == "scale-mode") {
      if (values[0] == "sharp") {
        o.scale_mode = ScaleMode::Sharp;
      } else if (values[0] == "smooth") {
        o.scale_mode = ScaleMode::Smooth;
      } else if (values[0] == "nearest") {
        o.scale_mode = ScaleMode::Nearest;
      } else {
        usage_error("option --scale-mode takes sharp, smooth or nearest, not '" + std::string(values[0]) +
                    "'");
      }
    } else if (name == "colors") {
      if (values[0] == "truecolor") {
        o.colors = Colors::TrueColor;
      } else if (values[0] == "256") {
        o.colors = Colors::Palette256;
      } else {
        usage_error("option --colors takes truecolor or 256, not '" + std::string(values[0]) + "'");
      }
    } else if (name == "seconds") {
      o.seconds = parse_seconds(option, values[0]);
    } else if (name == "fps") {
      o.fps = parse_integer<int>(option, values[0], 1, 240);
    } else if (name == "size") {
      o.size = parse_size(option, values[0]);
    } else if (name == "scale") {
      o.scale = parse_integer<int>(option, values[0], 1, 24);
    } else if (name == "force") {
      o.force = true;
    }
  }

  // Options that belong to one kind of run only.
  auto refuse = [&](std::string_view option, std::string_view applies_to) {
    for (auto g : given) {
      if (g == option)
        usage_error("option --" + std::string(option) + " only applies to " + std::string(applies_to));
    }
  };
  const bool run = o.mode == Mode::Auto || o.mode == Mode::Headless || o.mode == Mode::Window ||
                   o.mode == Mode::Terminal || o.mode == Mode::Record;
  if (!run) {
    for (auto opt : {"frames", "keys", "seed", "trace"}) refuse(opt, "a run of the program");
  }
  if (o.mode != Mode::Auto && o.mode != Mode::Window) refuse("scale-mode", "the window (--windowed)");
  if (o.mode != Mode::Auto && o.mode != Mode::Terminal) refuse("colors", "the terminal (--terminal)");
  if (o.mode != Mode::Record) {
    for (auto opt : {"seconds", "fps", "size", "scale", "force"}) refuse(opt, "--record");
  }
  if (o.mode == Mode::Record) {
    if (o.seconds && o.frames) usage_error("give either --seconds or --frames for --record, not both");
    if (!o.seconds && !o.frames)
      usage_error("--record needs the length of the recording: --seconds S or --frames N");
    if (o.size && o.scale) usage_error("give either --size or --scale, not both");
  }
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
  return "Usage: glimmora [OPTIONS] [Pn] [Cn]\n"
         "\n"
         "A full-screen colour-cycling display: one of 28 integer scenes, animated only by its palette.\n"
         "\n"
         "The program's own switches (the number directly behind the letter):\n"
         "  Pn                 frames from one scene choice to the next (default 1000)\n"
         "  Cn                 wait after each frame in milliseconds (default 30)\n"
         "\n"
         "Where the picture goes (by default the window when a display is available, else the terminal):\n"
         "  --windowed         a resizable window instead of full screen\n"
         "  --scale-mode MODE  sharp (default), smooth or nearest\n"
         "  --terminal         draw in the terminal\n"
         "  --colors MODE      truecolor or 256 (terminal; default: what the terminal says it supports)\n"
         "  --record FILE      record to FILE (.gif, .png, a %d PNG sequence, .mp4, .webm, .mkv)\n"
         "  --seconds S        length of the recording in seconds of display time\n"
         "  --fps N            video frame rate (default 70)\n"
         "  --size WxH         output size; --scale N   output scale\n"
         "  --force            replace an existing recording\n"
         "  --headless         run with no picture on the virtual clock\n"
         "\n"
         "Any run:\n"
         "  --frames N         end after frame N (Escape waiting when frame N reads the keyboard)\n"
         "  --keys LIST        keys to press, FRAME:KEY separated by commas; KEY is a character, esc,\n"
         "                     or a key code of two or more digits (0:esc: Escape before the first scene)\n"
         "  --seed N           seed the random numbers with N (0..65535) instead of the clock\n"
         "  --trace FILE       write the run's events as JSON Lines to FILE\n"
         "\n"
         "Other:\n"
         "  --export-scene N FILE   write scene N (0..27) as FILE (.pgm or .png) and exit\n"
         "  --help             show this help\n"
         "  --version          show the version\n"
         "\n"
         "Keys: Escape ends the program, 1 moves to the next scene.\n"
         "Exit status: the number of words on the command line, the program's name included\n"
         "(1 for a plain 'glimmora'); 64 and above for errors.\n";
}

std::string version_text() {
  return std::string("glimmora 1.21 (built ") + build_time + " " + build_date + ")\n";
}

}  // namespace glimmora::app
