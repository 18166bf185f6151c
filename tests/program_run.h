// Runs the whole program on the virtual clock and records what it reports: the probe's milestones,
// every palette upload (with the refresh it started at) and the console text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/hosts_table.h"
#include "app/options.h"
#include "platform/machine.h"
#include "run/session.h"

namespace glimmora::testkit {

struct Event {
  enum Kind { Start, Frame, Choice, Switch, Key, End, Upload } kind;
  std::uint64_t frame;  // frame number as the frame loop counts it, 0 during start-up
  std::int32_t a = 0;
  std::int32_t b = 0;
  platform::Ticks time = 0;  // virtual time when it happened
};

class Recorder final : public platform::Host {
 public:
  void probe(dos::Probe event, std::int32_t a, std::int32_t b) override {
    platform::Machine& m = platform::current();
    Event::Kind kind = Event::Start;
    switch (event) {
      case dos::Probe::Start:
        kind = Event::Start;
        break;
      case dos::Probe::FrameBegin:
        kind = Event::Frame;
        frame = static_cast<std::uint64_t>(a);
        break;
      case dos::Probe::Choice:
        kind = Event::Choice;
        break;
      case dos::Probe::Switch:
        kind = Event::Switch;
        break;
      case dos::Probe::KeyRead:
        kind = Event::Key;
        break;
      case dos::Probe::End:
        kind = Event::End;
        break;
    }
    events.push_back(Event{kind, frame, a, b, m.clock().now()});
  }
  void palette_uploaded(const std::array<platform::Rgb6, 256>& /*dac*/) override {
    platform::Machine& m = platform::current();
    events.push_back(Event{Event::Upload, frame, 0, 0, m.clock().now()});
  }

  std::uint64_t frame = 0;
  std::vector<Event> events;
};

// Reads back everything written to a temporary file.
inline std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// A name for a file in a folder of its own in the temporary folder; the file is not there until written
// (outputs refuse to replace a file unasked). The folder goes at the end.
class TempFile {
 public:
  TempFile() {
    // A new folder of a random name (made by create_directory, which fails on one already there).
    std::random_device random;
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      const auto name =
          std::filesystem::temp_directory_path() / ("glimmora-trace-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(name, error)) folder_ = name.string();
    }
    path_ = folder_ + "/trace.jsonl";
  }
  ~TempFile() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// The lines of a text file, without their line ends.
inline std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ProgramRun {
  std::vector<Event> events;
  int status = 0;
  std::string console;

  std::vector<Event> of(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
  std::vector<std::uint64_t> frames_of(Event::Kind kind) const {
    std::vector<std::uint64_t> out;
    for (const Event& e : of(kind)) out.push_back(e.frame);
    return out;
  }
  int uploads_in(std::uint64_t frame) const {
    int n = 0;
    for (const Event& e : events) n += e.kind == Event::Upload && e.frame == frame;
    return n;
  }
};

// Runs "glimmora WORDS..." (long options included) to its end on the virtual clock. `prepare` may
// adjust the machine before the run (fixed date, scripted random numbers ...).
template <typename Prepare>
ProgramRun run_program(std::vector<std::string> words, Prepare prepare) {
  words.insert(words.begin(), "glimmora");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  platform::VirtualClock clock;
  run::Session session(app::run_config(options), clock);
  Recorder recorder;
  session.add_host(recorder);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  session.machine().console().ansi_colours = false;
  prepare(session.machine());
  ProgramRun run;
  run.status = session.run();
  run.events = std::move(recorder.events);
  run.console = read_all(console);
  std::fclose(console);
  return run;
}

inline ProgramRun run_program(std::vector<std::string> words) {
  return run_program(std::move(words), [](platform::Machine&) {});
}

}  // namespace glimmora::testkit
