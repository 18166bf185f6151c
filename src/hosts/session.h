// One run of the program on a virtual PC: builds the machine on the given clock, types the scripted
// keys, ends the run after a given frame, writes the trace, runs the program and reports its exit
// status. Every host runs the program through a session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace glimmora::hosts {

struct ScheduledKey {
  std::uint32_t frame;
  std::uint8_t code;
  friend bool operator==(const ScheduledKey&, const ScheduledKey&) = default;
};

// What every kind of run takes.
struct RunConfig {
  // Escape waits when frame N reads the keyboard, ahead of any other waiting key.
  std::optional<std::uint32_t> frames;
  // Keys to type, each when the frame loop reaches its frame; those due together are read one per
  // key test, in the order given.
  std::vector<ScheduledKey> keys;
  // Stands in for the low 16 bits of the clock, which the program seeds its random numbers with.
  std::optional<std::uint16_t> seed;
  // Where to write the run's events as JSON Lines ("" for nowhere).
  std::string trace;
  // The words for the program itself: its name first.
  std::vector<std::string> program_words;
  // Every word of the command line, the program's name included: the exit status of a run.
  int word_count = 0;
};

class Session {
 public:
  // Throws Failure (before anything starts) for an unwritable trace file.
  Session(const RunConfig& config, platform::Clock& clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Machine& machine();
  void add_host(platform::Host& host);

  // Runs the program with its own words; returns the exit status (the count of all words on the
  // command line). Can be called once.
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimmora::hosts
