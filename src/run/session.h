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

namespace glimmora::run {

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
  // Replace an existing file at `trace` (and the host's own output, for a host that writes one).
  bool force = false;
  // Show the colours gently (see gentle.h): only what the hosts show changes, never the run.
  bool gentle = false;
  // The words for the program itself: its name first.
  std::vector<std::string> program_words;
  // Every word of the command line, the program's name included: the exit status of a run.
  int word_count = 0;
  // The banner and the exit message go nowhere (the program still writes them, so its run is the
  // same).
  bool quiet = false;
};

// The run's outputs follow one rule: written under no name, put in place only when the run succeeds
// (difference D47).
// A console write that fails (standard output on a full disk, a closed pipe) ends the run at the next
// key test and makes it fail with kExitIo; after a hang-up, when nobody reads the terminal any more,
// it does not (difference D3).
class Session {
 public:
  // Throws Failure (before anything starts) for a trace file that cannot be created or that exists
  // (without `force`).
  Session(const RunConfig& config, platform::Clock& clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Machine& machine();
  void add_host(platform::Host& host);

  // Runs the program with its own words; returns the exit status (the count of all words on the
  // command line). Then the trace is written out and put in place, unless hold_trace() was called.
  // Throws Failure when a console or trace write failed (and puts no trace in place). Can be called
  // once.
  int run();

  // Turns the gentle colours on or off, before the run or during it (from the colours shown then).
  void set_gentle(bool on);
  bool gentle() const;

  // For a host with an output of its own, to be put in place before the trace: run() then leaves the
  // trace written out but not in place until commit_trace().
  void hold_trace();
  void commit_trace();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimmora::run
