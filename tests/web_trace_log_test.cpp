// The web page's trace in memory: the same text as the trace file of the same run, and kept within
// its capacity by leaving out whole events from the first one that does not fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "hosts/web/trace_log.h"
#include "platform/machine.h"
#include "run/session.h"

namespace glimmora {
namespace {

std::string text_of(const hosts::web::TraceLog& log) {
  std::string text;
  for (std::size_t i = 0; i < log.chunks(); ++i) text += log.chunk(i);
  return text;
}

// Runs the words with a trace file, and with a TraceLog beside it; returns {file, log}.
std::pair<std::string, std::string> run_both(std::vector<std::string> words, std::size_t capacity,
                                             bool* full) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("glimmora-web-trace-" + std::to_string(::getpid()) + ".jsonl");
  words.insert(words.begin(), "glimmora");
  words.push_back("--trace");
  words.push_back(file.string());
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  platform::VirtualClock clock;
  run::Session session(app::run_config(options), clock);
  hosts::web::TraceLog log(capacity);
  session.add_host(log);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  session.run();
  std::fclose(console);
  std::ifstream in(file);
  std::stringstream written;
  written << in.rdbuf();
  std::filesystem::remove(file);
  if (full) *full = log.full();
  return {written.str(), text_of(log)};
}

TEST(WebTraceLog, IsTheTraceFileOfTheSameRunEventForEvent) {
  // Scene choices and switches with their fades, keys (one of two codes) and the end.
  const auto [file, log] =
      run_both({"--seed", "7", "--keys", "3:1,40:00,41:59", "--frames", "2200", "P60", "C0"},
               hosts::web::TraceLog::kDefaultCapacity, nullptr);
  ASSERT_GT(file.size(), 3 * hosts::web::TraceLog::kChunk) << "the run should fill several chunks";
  for (const char* event : {"\"start\"", "\"choice\"", "\"switch\"", "\"key\"", "\"end\"", "\"upload\""}) {
    EXPECT_NE(file.find(event), std::string::npos) << event;
  }
  EXPECT_EQ(log, file);
}

TEST(WebTraceLog, KeepsWholeEventsUpToItsCapacity) {
  const auto full_run = run_both({"--seed", "3", "--frames", "40", "P20", "C0"},
                                 hosts::web::TraceLog::kDefaultCapacity, nullptr);
  const std::string& whole = full_run.first;
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{100}, whole.size() / 2, whole.size() - 1}) {
    bool full = false;
    const std::string kept = run_both({"--seed", "3", "--frames", "40", "P20", "C0"}, capacity, &full).second;
    // The longest run of whole lines from the start that fits.
    std::size_t expected = 0;
    for (std::size_t nl = whole.find('\n'); nl != std::string::npos && nl + 1 <= capacity;
         nl = whole.find('\n', nl + 1)) {
      expected = nl + 1;
    }
    EXPECT_EQ(kept, whole.substr(0, expected)) << "capacity " << capacity;
    EXPECT_TRUE(full) << "capacity " << capacity;
  }
  bool full = true;
  EXPECT_EQ(run_both({"--seed", "3", "--frames", "40", "P20", "C0"}, whole.size(), &full).second, whole);
  EXPECT_FALSE(full);
}

}  // namespace
}  // namespace glimmora
