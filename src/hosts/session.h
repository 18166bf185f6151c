// One run of the program on a virtual PC: builds the machine on the given clock, wires the run
// options of the command line (--keys, --frames, --seed, --trace) and the hosts, runs the program and
// reports its exit status.
#pragma once

#include <memory>

#include "app/options.h"
#include "platform/machine.h"

namespace glimmora::hosts {

class Session {
 public:
  // Throws app::Failure (before anything starts) for an unwritable trace file.
  Session(const app::Options& options, platform::Clock& clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Machine& machine();
  void add_host(platform::Host& host);

  // Runs the program with the command line's own words; returns the exit status (the count of all
  // words on the command line). Can be called once.
  int run();

  // Asks the running program to end as Escape does: Escape is waiting at its next key test, and
  // waits on the real clock end early. Async-signal-safe.
  static void request_quit();
  static bool quit_requested();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimmora::hosts
