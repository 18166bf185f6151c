#include "app/web/page_options.h"

#include <cstdint>
#include <exception>
#include <string>

#include "system/failure.h"

namespace glimmora::app::web {
namespace {

struct Parameter {
  std::string_view name;
  std::string_view option;  // the long option, or empty for a switch of the program
  std::string_view meaning;
};

constexpr Parameter kParameters[] = {
    {"P", "", "frames from one scene choice to the next"},
    {"p", "", "frames from one scene choice to the next"},
    {"C", "", "wait after each frame in milliseconds"},
    {"c", "", "wait after each frame in milliseconds"},
    {"seed", "seed", "the seed of the random numbers"},
    {"keys", "keys", "keys to press, FRAME:KEY separated by commas"},
    {"frames", "frames", "the frame to end after"},
    {"scale", "scale-mode", "sharp, smooth or nearest"},
    {"scene", "scene", "the scene to start on, 0 to 27"},
    {"stay", "stay", "1 to stay on the first scene"},
    {"gentle", "gentle", "1 for gentle colours, 0 for plain ones"},
};

// A value echoed in a message: quoted, its control characters shown as \\xNN, and isolated from the
// text around it (first-strong isolate ... pop directional isolate), so that right-to-left text or an
// override in it cannot reorder the message around it.
constexpr std::string_view kIsolate = "\xe2\x81\xa8";  // U+2068
constexpr std::string_view kPop = "\xe2\x81\xa9";      // U+2069

std::string quoted(std::string_view text) {
  return "'" + std::string(kIsolate) + system::printable(text) + std::string(kPop) + "'";
}

// The message of the command line's about `value`, with its echo of the value isolated as above.
std::string isolate_echo(std::string message, std::string_view value) {
  const std::string plain = "'" + system::printable(value) + "'";
  const auto at = message.rfind(plain);
  if (at != std::string::npos) message.replace(at, plain.size(), quoted(value));
  return message;
}

// The message of a failure without the pointer to --help, which a page has not.
std::string page_message(const std::string& message) {
  static constexpr std::string_view kHelp = " (see 'glimmora --help')";
  if (message.size() >= kHelp.size() &&
      message.compare(message.size() - kHelp.size(), kHelp.size(), kHelp) == 0) {
    return message.substr(0, message.size() - kHelp.size());
  }
  return message;
}

}  // namespace

// The one place that catches: the web build lets exceptions be caught in this function alone, as
// catching them everywhere would cost size and speed in every function on the program's path.
extern "C" bool glimmora_web_parse_command_line(int argc, const char* const* argv, app::Options* options,
                                                std::string* message) {
  try {
    *options = app::parse_command_line(argc, argv);
    return true;
  } catch (const std::exception& error) {
    *message = page_message(error.what());
    return false;
  }
}

std::string PageOptions::add(std::string_view name, std::string_view value) {
  const Parameter* parameter = nullptr;
  for (const Parameter& p : kParameters) {
    if (p.name == name) parameter = &p;
  }
  if (!parameter) {
    return "unknown parameter " + quoted(name) +
           "; the page takes P, C, seed, keys, frames, scale, scene, stay, gentle and renderer";
  }
  // The whole value is looked at: the command line would end it at a NUL.
  if (value.find('\0') != std::string_view::npos) {
    return std::string(name) + ": a value cannot hold a NUL character, as " + quoted(value) + " does";
  }
  if (parameter->option.empty()) {
    // The program reads any text behind the letter as a number; the page asks for a plain one.
    bool digits = !value.empty() && value.size() <= 5;
    for (const char c : value) digits = digits && c >= '0' && c <= '9';
    std::uint32_t number = 0;
    for (const char c : value) number = digits ? number * 10 + static_cast<std::uint32_t>(c - '0') : 0;
    if (!digits || number > 65535) {
      return std::string(name) + ": takes a whole number from 0 to 65535 (" +
             std::string(parameter->meaning) + "), not " + quoted(value);
    }
    words_.push_back(std::string(name) + std::string(value));
    return {};
  }
  std::string word = "--" + std::string(parameter->option);
  if (parameter->name == "stay" || parameter->name == "gentle") {
    // A switch: NAME=1 (or NAME alone) turns it on; NAME=0 is an empty word, which the program ignores,
    // so the word count stays one a parameter.
    if (value == "0") {
      if (parameter->name == "gentle") gentle_ = false;
      words_.emplace_back();
      return {};
    }
    if (!value.empty() && value != "1")
      return std::string(parameter->name) + ": takes 1 or 0, not " + quoted(value);
    if (parameter->name == "gentle") gentle_ = true;
  } else {
    word += "=" + std::string(value);
  }
  const char* argv[] = {"glimmora", word.c_str()};
  app::Options options;
  std::string message;
  if (!glimmora_web_parse_command_line(2, argv, &options, &message))
    return std::string(name) + ": " + isolate_echo(message, value);
  words_.push_back(std::move(word));
  return {};
}

std::string PageOptions::options(app::Options& options) const {
  std::vector<const char*> argv;
  argv.reserve(words_.size());
  for (const std::string& word : words_) argv.push_back(word.c_str());
  std::string message;
  if (!glimmora_web_parse_command_line(static_cast<int>(argv.size()), argv.data(), &options, &message)) {
    return message;
  }
  return {};
}

}  // namespace glimmora::app::web
