#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include "app/warning.h"
#include "core/GLIMMORA.h"
#include "run/scene_choice.h"
#include "run/window_id.h"

#ifndef GLIMMORA_VERSION
#error "GLIMMORA_VERSION is set by the build from the project's version"
#endif

namespace glimmora::app {
namespace {

using system::printable;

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
constexpr std::string_view kSwitchOptions =
    "The same as options (also with one dash, as screensaver settings write them)";
constexpr std::string_view kAnyRun = "Any run";
constexpr std::string_view kOther = "Other";

// The value of --scene-frames or --frame-wait as the program's own switch, which it reads in its
// place on the command line: the last of them wins, as it does among the switches themselves.
void add_switch(Options& o, char letter, std::string_view option, std::string_view value, std::uint16_t low) {
  const std::uint16_t n = parse_integer<std::uint16_t>(option, value, low, 65535);
  o.program_words.push_back(letter + std::to_string(n));
}

constexpr OptionEntry kOptions[] = {
    {.name = "scene-frames",
     .values = {"N"},
     .modes = kRunModes,
     .section = kSwitchOptions,
     .help = "as Pn: frames from one scene choice to the next, 1..65535 (also -scene-frames)",
     .description = "The same as the switch Pn, from 1 to 65535, in the form screensaver settings can "
                    "read back.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { add_switch(o, 'P', option, v[0], 1); }},
    {.name = "frame-wait",
     .values = {"MS"},
     .modes = kRunModes,
     .section = kSwitchOptions,
     .help = "as Cn: wait after each frame in milliseconds, 0..65535 (also -frame-wait)",
     .description = "The same as the switch Cn, from 0 to 65535, in the form screensaver settings can "
                    "read back.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { add_switch(o, 'C', option, v[0], 0); }},
    {.name = "windowed",
     .modes = {Mode::Window},
     .selects = Mode::Window,
     .section = kPicture,
     .help = "a resizable window instead of full screen",
     .description =
         "Show the picture in a resizable window instead of taking the whole screen. The window starts "
         "at 1280x960, or at the largest 4:3 size that fits the screen. Alt+Enter and F11 switch "
         "between full screen and the window at any time.",
     .apply = [](Options& o, std::string_view, OptionValues) { o.windowed = true; }},
    {.name = "scale-mode",
     .values = {"MODE"},
     .modes = {Mode::Window, Mode::Guest},
     .section = kPicture,
     .help = "sharp (default), smooth or nearest",
     .description =
         "How the 320x200 picture is scaled to the screen. It always keeps the 4:3 shape it had on a "
         "monitor of its time (pixels 1.2 times taller than wide), as large as fits and centred on black. "
         "sharp, the default, scales by the largest whole number with nearest-neighbour and then "
         "smoothly to the exact size: sharp without shimmer. smooth scales smoothly all the way, nearest "
         "with nearest-neighbour all the way.",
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
           o.window_id = run::parse_window_id(v[0]);
           if (!o.window_id) {
             usage_error("option " + std::string(option) +
                         " takes a window id, hexadecimal with 0x or decimal, not '" + std::string(v[0]) +
                         "'");
           }
         }},
    {.name = "banner",
     .modes = {Mode::Guest},
     .section = kPicture,
     .help = "print the banner and exit message, which --root and --window-id leave out\n(also -banner)",
     .description = "A run in a screensaver's window prints nothing on standard output (a screensaver "
                    "starts and ends it many times a day and logs what it prints); --banner prints the "
                    "banner and the exit message as other runs do.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view, OptionValues) { o.banner = true; }},
    {.name = "terminal",
     .modes = {Mode::Terminal},
     .selects = Mode::Terminal,
     .section = kPicture,
     .help = "draw in the terminal",
     .description =
         "Draw the picture in the terminal, over SSH too: two pixels per character cell, the largest "
         "4:3 shape that fits, centred on black and fitted again at once when the terminal is "
         "resized. The terminal needs at least 20x8 cells, and its settings, screen, cursor and "
         "colours are always restored. Without an option that chooses, the terminal is used when "
         "no display can be opened and standard output is a terminal."},
    {.name = "colors",
     .values = {"MODE"},
     .modes = {Mode::Terminal},
     .section = kPicture,
     .help = "truecolor or 256 (terminal; default: what the terminal says it supports)",
     .description =
         "truecolor draws with 24-bit colour, 256 with the terminal's 256-colour palette. By default 24-bit "
         "colour is used when COLORTERM says truecolor or 24bit. To keep the output small a 24-bit colour "
         "may be up to 4 (of 255) off in a channel; black is always exact. With 256, colours between the "
         "palette's are dithered in a fixed pattern, so gradients do not band.",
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
     .description =
         "Record the run to FILE instead of showing it. The program runs exactly as on screen (the same "
         "frames, waits and fades, the same run for the same --seed) on a virtual clock, as fast as the "
         "machine allows. The extension picks the format: .gif is animated and looping, every frame with "
         "its own 256 colours and at most 50 frames a second; .png is the picture on screen at the end, "
         "as an 8-bit indexed PNG; a name with one %d or %0Nd (%% for a percent sign) gets every picture "
         "that changed, numbered from 0; .mp4 and .mkv (H.264) and .webm (VP9) are made by the ffmpeg "
         "program. The length is given by --seconds or --frames. The recording is written next to FILE "
         "and appears only when complete; on a failure nothing is left behind. An existing FILE is kept "
         "unless --force is given.",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.record_file = std::string(v[0]);
           if (o.record_file.empty()) usage_error("option " + std::string(option) + " needs a FILE");
         }},
    {.name = "seconds",
     .values = {"S"},
     .modes = {Mode::Record, Mode::FlashReport},
     .section = kPicture,
     .help = "length of the recording (or the flash report) in seconds of display time",
     .description = "Record (or measure) S seconds of display time; the display runs at the 70.086 frames a "
                    "second of the original display mode.",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.seconds = parse_seconds(option, v[0]); }},
    {.name = "start",
     .values = {"S"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "start recording S seconds of display time into the run (default 0)",
     .description = "Start the recording S seconds of display time into the run (0 to 1000000; the "
                    "default 0 is the first refresh of the display, which is black while the first scene "
                    "fades in). --seconds counts from there; --frames still counts the run's frames from "
                    "its start. From 1 on, the first frame of the recording is a picture.",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           const std::string copy(v[0]);
           char* end = nullptr;
           const double value = std::strtod(copy.c_str(), &end);
           if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0 ||
               value > 1e6) {
             usage_error("option " + std::string(option) + " takes a number of seconds from 0 on, not '" +
                         copy + "'");
           }
           o.start = value;
         }},
    {.name = "fps",
     .values = {"N"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "frame rate of a video (default 70) or GIF (default: every change, at most 50)",
     .description = "Frame rate of a video recording, 1 to 240 (default 70). For a GIF, 1 to 50: one frame "
                    "every 1/N s, which makes the file smaller (by default every change of the picture "
                    "is a frame, at most 50 a second). PNG has no frame rate.",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.fps = parse_integer<int>(option, v[0], 1, 240); }},
    {.name = "size",
     .values = {"WxH"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "output size",
     .description =
         "Size of the recording. The picture keeps its 4:3 shape, centred on black; video needs even "
         "sizes; 320x200 exactly is the picture pixel for pixel (square pixels, so circles come out wide). "
         "The default is 320x240 for GIF and PNG (the 4:3 shape of the monitor, as the window shows "
         "it) and 1280x960 for video.",
     .apply = [](Options& o, std::string_view option, OptionValues v) { o.size = parse_size(option, v[0]); }},
    {.name = "scale",
     .values = {"N"},
     .modes = {Mode::Record},
     .section = kPicture,
     .help = "output scale",
     .description = "Record at 320N x 240N, N from 1 to 24: the 4:3 picture N times as large.",
     .help_joins_previous = true,
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.scale = parse_integer<int>(option, v[0], 1, 24); }},
    {.name = "headless",
     .modes = {Mode::Headless},
     .selects = Mode::Headless,
     .section = kPicture,
     .help = "run with no picture on the virtual clock",
     .description =
         "Run with no picture on a virtual clock, as fast as the processor allows, with exactly the "
         "frames, palette uploads and waits of a run on screen. The banner and the exit message "
         "go to standard output."},
    {.name = "flash-report",
     .modes = {Mode::FlashReport},
     .selects = Mode::FlashReport,
     .section = kPicture,
     .help = "measure flashes and striped patterns as shown at 1024x768 and report them\n"
             "(on the virtual clock, for --seconds S or --frames N)",
     .description =
         "Run on the virtual clock as --record does, for --seconds S or --frames N, and report, scene by "
         "scene and for the whole run, what the screen shows at 1024x768 measured against the WCAG 2.x "
         "general flash and red flash thresholds: the most flashes a second at any point, and the "
         "largest share of a 341x256 field (10 degrees of view) flashing more than three times in the "
         "worst second; and the striped pattern with the most light/dark pairs across such a field, with "
         "its contrast. A run passes when that share stays under 25 % for both kinds of flash and no "
         "pattern has more than five pairs at a contrast of 0.5 or more. The program's messages are left "
         "out. Exit status 0 when the whole run passes, 1 when it does not."},
    {.name = "json",
     .modes = {Mode::FlashReport},
     .section = kPicture,
     .help = "write the flash report as JSON",
     .description =
         "Write the flash report as one JSON object: the figures of each scene and of the whole run.",
     .apply = [](Options& o, std::string_view, OptionValues) { o.json = true; }},

    {.name = "frames",
     .values = {"N"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "end after frame N (Escape waiting when frame N reads the keyboard)",
     .description =
         "End after frame N (1 to 4000000000): Escape is waiting when frame N reads the keyboard, ahead "
         "of any other waiting key.",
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
     .description =
         "Press keys during the run: FRAME:KEY items separated by commas, such as 200:1,900:esc. KEY is "
         "one character, esc, or a key code of two or more digits (0 is the character 0, 00 the code 0). A "
         "key is waiting when frame FRAME reads the keyboard; keys due together are read one per frame, "
         "oldest first; 0:esc has Escape waiting before the first scene is drawn.",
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
     .description =
         "Seed the random numbers with N (0 to 65535) instead of the clock: the same seed gives the "
         "same run, scene for scene and colour for colour.",
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.seed = parse_integer<std::uint16_t>(option, v[0], 0, 65535); }},
    {.name = "scene",
     .values = {"N"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "start on scene N (0..27) (also -scene)",
     .description = "Start on scene N (0 to 27). The program picks its first scene from the seed of its "
                    "random numbers, so this picks the seed: the first one from the clock's (or from "
                    "--seed N) on whose run starts on scene N. The run is then an ordinary one.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view option,
                 OptionValues v) { o.scene = parse_integer<int>(option, v[0], 0, 27); }},
    {.name = "stay",
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "stay on the first scene (or --scene N) as long as the program allows (also -stay)",
     .description = "Stay on the first scene, or on scene N with --scene N, as long as the program allows: "
                    "it runs with P65535, the longest time between scene choices, and with a seed that "
                    "makes its first choice, 13107 frames in, fall on the same scene again (which is drawn "
                    "anew with other bands, and faded over to). The next scene comes 65535 frames later: "
                    "about 56 minutes in all at C30. It wins over Pn and --scene-frames, and takes no "
                    "--seed.",
     .single_dash = true,
     .apply = [](Options& o, std::string_view, OptionValues) { o.stay = true; }},
    {.name = "quiet",
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "no banner and no exit message (errors still go to standard error)",
     .description = "Print neither the banner nor the exit message. Errors still go to standard error.",
     .apply = [](Options& o, std::string_view, OptionValues) { o.quiet = true; }},
    {.name = "trace",
     .values = {"FILE"},
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "write the run's events as JSON Lines to FILE",
     .description =
         "Write the run's events to FILE as JSON Lines, in the order they happen: start (the scene drawn "
         "at start-up), upload (every palette upload, its 256 colours as hex digits), choice (a scene "
         "chosen, with its band width), switch (a page switch), key (a key read by the frame loop) and "
         "end (the last frame and the exit status). Frames are numbered from 1 as the frame loop counts "
         "them, 0 for start-up.",
     .apply =
         [](Options& o, std::string_view option, OptionValues v) {
           o.trace = std::string(v[0]);
           if (o.trace.empty()) usage_error("option " + std::string(option) + " needs a FILE");
         }},
    {.name = "gentle",
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "show the colours gently: softer, slower to change, no saturated red, a fade in",
     .description =
         "Show the same run in gentle colours: less contrast and saturation, no saturated red, no "
         "colour's brightness changing faster than a set rate, and a fade in from black at the start. "
         "Only what is shown changes: the program runs exactly as without it (its trace is the same). "
         "Measured with --flash-report, a gentle run has no flash over the WCAG 2.x thresholds and no "
         "high-contrast striped pattern.",
     .apply = [](Options& o, std::string_view, OptionValues) { o.gentle = true; }},
    {.name = "force",
     .modes = kRunModes,
     .section = kAnyRun,
     .help = "replace an existing --record or --trace FILE",
     .description = "Replace an existing --record or --trace FILE. Only a regular file is ever replaced "
                    "(never a folder, FIFO or device), it keeps its permissions, and it is replaced only "
                    "when the new one is complete.",
     .apply = [](Options& o, std::string_view, OptionValues) { o.force = true; }},

    {.name = "export-scene",
     .values = {"N", "FILE"},
     .modes = {Mode::ExportScene},
     .selects = Mode::ExportScene,
     .section = kOther,
     .help = "write scene N (0..27) as FILE (.pgm or .png) and exit",
     .description =
         "Write scene N (0 to 27) as its 320x200 picture of palette indexes, top row first, and exit "
         "with status 0. A FILE ending in .pgm is a binary PGM whose bytes are the palette indexes; one "
         "ending in .png is an 8-bit indexed PNG of the indexes with a palette for looking at it (black for "
         "0, a hue circle over 1 to 254, grey for 255). The file appears only when complete, and an "
         "existing file is replaced only on success.",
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
     .help = "show this help",
     .description = "Show a summary of the options and exit."},
    {.name = "version",
     .modes = {Mode::Version},
     .selects = Mode::Version,
     .section = kOther,
     .help = "show the version",
     .description = "Show the version and the date and time of the build, and exit."},
};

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

const OptionEntry* find_option(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The words people type for help and the version, taken as --help and --version. Every other word
// with one dash that is not an option's is the program's, which ignores it.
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
// one dash is the program's.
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

// With no mode given, the run goes to the window or the terminal.
bool applies(const OptionEntry& entry, Mode mode) {
  if (mode == Mode::Auto) return entry.modes.contains(Mode::Window) || entry.modes.contains(Mode::Terminal);
  return entry.modes.contains(mode);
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
      {Mode::FlashReport, "--flash-report"},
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
  std::vector<const OptionEntry*> used;
  for (std::size_t row = 0; row < given.size(); ++row) {
    if (given[row]) used.push_back(&kOptions[row]);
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

// --force says to replace an output: there must be one.
void check_force(const Options& o) {
  if (o.force && o.mode != Mode::Record && o.trace.empty())
    usage_error(
        "option --force replaces an existing output file: give it with --record FILE or --trace FILE");
}

void check_scene(const Options& o) {
  if (o.stay && o.seed) usage_error("--stay picks its own seed: give either --stay or --seed");
}

void check_report(const Options& o) {
  if (o.mode != Mode::FlashReport) return;
  if (o.seconds && o.frames) usage_error("give either --seconds or --frames for --flash-report, not both");
  if (!o.seconds && !o.frames)
    usage_error("--flash-report needs the length of the run: --seconds S or --frames N");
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

std::span<const OptionEntry> option_table() {
  return kOptions;
}

std::span<const SwitchEntry> program_switches() {
  return kSwitches;
}

Options parse_command_line(int argc, const char* const* argv) {
  Options o;
  o.word_count = argc;
  o.program_words.emplace_back(argc > 0 && argv[0] ? argv[0] : "glimmora");
  std::vector<bool> given(std::size(kOptions));  // rows of the table used

  for (int i = 1; i < argc; ++i) {
    if (const auto name = help_word(argv[i])) {
      const OptionEntry* entry = find_option(*name);
      given[static_cast<std::size_t>(entry - kOptions)] = true;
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
    given[static_cast<std::size_t>(option.entry - kOptions)] = true;
    apply_option(o, option);
  }
  refuse_options_outside_mode(o.mode, given);
  check_force(o);
  check_recording(o);
  check_scene(o);
  check_report(o);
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
      "\n" +
      wrapped(std::string(kPhotosensitivityWarning) + " Start it with --gentle for the gentle mode.", 100) +
      "\n"
      "\n"
      "The program's own switches (the number directly behind the letter):\n";
  for (const SwitchEntry& sw : kSwitches) text += help_entry(sw.synopsis, sw.help) + "\n";
  std::string_view section;
  for (const OptionEntry& entry : kOptions) {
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
      "that a long command line can end with a number that also stands for an error. --record and\n"
      "--export-scene exit with 0 once the file is complete, --root and --window-id with 0 when the\n"
      "screensaver ends them. Errors: 64 bad option or value, 69 no\n"
      "display, terminal or ffmpeg, 70 internal error, 73 file exists or cannot be created, 74 write\n"
      "failed, 128+N ended by signal N.\n";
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
  config.quiet = o.quiet || (o.mode == Mode::Guest && !o.banner);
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
  return config;
}

}  // namespace glimmora::app
