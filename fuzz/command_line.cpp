// The command line, fuzzed: the input is split into words at NUL bytes and handed to the long-option
// parser as argv; the program's own words then go through its switch reader. Beyond the sanitizers,
// it checks that the parser keeps its promises: a failure is one line with a usage exit code; a
// success keeps every word that is not a long option, in order; and the switch reader's values are
// the low 16 bits of the numbers as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "core/GLIMMORA.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The conversion written out the long way: sign and digits, reduced modulo 65536 as it goes.
std::int16_t reference_atoi(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = (v * 10 + static_cast<std::uint32_t>(s[i] - '0')) % 65536;
  if (negative) v = (65536 - v) % 65536;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"glimmora"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(word);
  if (words.size() > 64) return 0;
  std::vector<const char*> argv;
  for (const std::string& each : words) argv.push_back(each.c_str());

  glimmora::app::Options options;
  try {
    options = glimmora::app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const glimmora::app::Failure& failure) {
    require(failure.exit_code() == glimmora::app::kExitUsage);
    require(std::string(failure.what()).find('\n') == std::string::npos);
    return 0;
  }
  require(options.word_count == static_cast<int>(words.size()));
  require(options.program_words.size() <= words.size());
  // The program's words are the command line's words in order, less the long options and values; a
  // dashed form of P or C (--scene-frames N, --frame-wait MS) stands there as the word PN or CMS.
  bool dashed_switch = false;
  for (const std::string& each : words) {
    dashed_switch = dashed_switch || each.find("scene-frames") != std::string::npos ||
                    each.find("frame-wait") != std::string::npos;
  }
  std::size_t at = 0;
  for (const std::string& kept : options.program_words) {
    // Such a word may stand for a dashed switch, which is not a word of its own on the command line.
    if (dashed_switch && !kept.empty() && (kept[0] == 'P' || kept[0] == 'C')) continue;
    while (at < words.size() && words[at] != kept) ++at;
    require(at < words.size());
    ++at;
  }
  for (const std::string& kept : options.program_words) {
    require(kept.size() < 3 || kept.compare(0, 2, "--") != 0);
  }
  if (options.seed) require(*options.seed <= 65535);
  if (options.frames) require(*options.frames >= 1);
  if (!options.keys.empty()) require(!glimmora::app::parse_keys(options.keys).empty());

  // The switches as the program reads them.
  glimmora::reset_driver();
  std::vector<std::string> program = options.program_words;
  std::vector<unsigned char*> program_argv;
  for (std::string& arg : program) program_argv.push_back(reinterpret_cast<unsigned char*>(arg.data()));
  glimmora::parse_args(static_cast<std::int16_t>(program_argv.size()), program_argv.data());
  std::uint16_t want_length = 1000;
  std::int16_t want_tdel = 30;
  for (std::size_t i = 1; i < program.size(); ++i) {
    const std::string& arg = program[i];
    if (arg.empty()) continue;
    if (arg[0] == 'P' || arg[0] == 'p')
      want_length = static_cast<std::uint16_t>(reference_atoi(arg.substr(1)));
    if (arg[0] == 'C' || arg[0] == 'c') want_tdel = reference_atoi(arg.substr(1));
    require(glimmora::atoi(reinterpret_cast<const unsigned char*>(arg.c_str())) == reference_atoi(arg));
  }
  require(glimmora::length == want_length);
  require(glimmora::tdel == want_tdel);
  return 0;
}
