// The ways to run the program, and how the command line reaches each: a table of hosts, each with its
// name, whether it can run here, and how to run it with the options given.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/options.h"

namespace glimmora::app {

struct HostEntry {
  std::string_view name;
  Mode mode;            // the mode that asks for this host
  bool (*available)();  // can run here now (for the automatic choice)
  int (*run)(const Options& options);
  // Why it cannot run although the environment names where it would (a display that cannot be opened),
  // "" otherwise; for the message when nothing can run. Null: nothing to say.
  std::string (*why_not)() = nullptr;
};

// Every host built into this program, in the order the automatic choice tries them.
std::span<const HostEntry> host_table();

// Runs the host the options ask for (or the first one available); returns the exit status.
int run_host(const Options& options);

}  // namespace glimmora::app
