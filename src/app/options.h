// The command line: long options for the host, and the program's own words (P500, C20, ...), which
// are passed on untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/failure.h"
#include "hosts/layout.h"
#include "hosts/session.h"

namespace glimmora::app {

// Exit codes for failures (a normal run exits with its command-line word count).
using hosts::kExitCantCreate;
using hosts::kExitIo;
using hosts::kExitSoftware;
using hosts::kExitUnavailable;
using hosts::kExitUsage;
// A failure a user can meet: one message for stderr and an exit code.
using hosts::Failure;

enum class Mode { Auto, Help, Version, ExportScene, Headless, Window, Terminal, Record };

using hosts::ScaleMode;
enum class Colors { Auto, TrueColor, Palette256 };
using hosts::Size;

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

  // Window.
  bool windowed = false;
  ScaleMode scale_mode = ScaleMode::Sharp;

  // Terminal.
  Colors colors = Colors::Auto;

  // Recorder.
  std::string record_file;
  std::optional<double> seconds;
  std::optional<int> fps;
  std::optional<Size> size;
  std::optional<int> scale;
  bool force = false;

  // The words for the program itself: argv[0] and every word that is not a long option or its value.
  std::vector<std::string> program_words;
  // Every word of the command line, the program's name included: the exit status of a run.
  int word_count = 0;
};

// Parses the command line; throws Failure(kExitUsage, ...) on a bad option or value.
Options parse_command_line(int argc, const char* const* argv);

using hosts::ScheduledKey;
// Parses a --keys list: FRAME:KEY separated by commas; KEY is one character, "esc", or a decimal code
// of two or more digits. Throws Failure(kExitUsage, ...).
std::vector<ScheduledKey> parse_keys(const std::string& list);

std::string usage_text();
std::string version_text();

}  // namespace glimmora::app
