// One seeded run traced whole and compared with the trace kept in tests/data: every event of it (the
// start scene, the choices, the page switch, the keys, the end, and the 256 colours of each palette
// upload, fades included) must come out exactly as kept. When a change in behaviour is meant,
// scripts/gen_golden_trace.sh writes the kept trace anew and the diff shows what moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace glimmora {
namespace {

const std::string kData = GLIMMORA_TEST_DATA;

// The run's own words (one line of whitespace-separated words), shared with the script.
std::vector<std::string> golden_words() {
  std::ifstream in(kData + "/golden_trace.args");
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Where two lines part: the line's event and frame, the column, and a stretch of each line from a
// little before it.
std::string difference(const std::string& expected, const std::string& actual) {
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto column = static_cast<std::size_t>(e - expected.begin());
  const std::size_t from = column < 40 ? 0 : column - 40;
  return expected.substr(0, expected.find(R"(,"dac")")) + " ..., column " + std::to_string(column + 1) +
         "\n  kept: ..." + expected.substr(from, 80) + "...\n  now:  ..." + actual.substr(from, 80) + "...";
}

std::size_t count_containing(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

TEST(GoldenTrace, SeededRunMatchesTheKeptTraceLineByLine) {
  std::vector<std::string> words = golden_words();
  ASSERT_FALSE(words.empty()) << "no words in " << kData << "/golden_trace.args";
  const std::vector<std::string> kept = testkit::lines_of(kData + "/golden_trace.jsonl");
  ASSERT_FALSE(kept.empty()) << "no trace in " << kData << "/golden_trace.jsonl";

  // The kept run covers what it is meant to: a scene change with its fades, and the key 1.
  EXPECT_EQ(count_containing(kept, R"("event":"switch")"), 1u);
  EXPECT_GE(count_containing(kept, R"("event":"choice")"), 2u);
  EXPECT_EQ(count_containing(kept, R"("code":49)"), 1u);

  testkit::TempFile trace;
  words.insert(words.begin(), "--headless");
  words.insert(words.end(), {"--trace", trace.path()});
  testkit::run_program(words);
  const std::vector<std::string> now = testkit::lines_of(trace.path());

  const std::size_t common = std::min(kept.size(), now.size());
  for (std::size_t i = 0; i < common; ++i) {
    ASSERT_TRUE(kept[i] == now[i]) << "first difference at line " << i + 1 << ", "
                                   << difference(kept[i], now[i]);
  }
  if (now.size() != kept.size()) {
    const bool longer = now.size() > kept.size();
    FAIL() << "the run traced " << now.size() << " lines, the kept trace has " << kept.size()
           << "; they agree up to line " << common << ", then "
           << (longer ? "the run goes on with: " : "the kept trace goes on with: ")
           << (longer ? now : kept)[common].substr(0, 80);
  }
}

}  // namespace
}  // namespace glimmora
