// Starting on a chosen scene and staying on it: chosen through the seed, around the program, so that
// such a run is an ordinary run of the program.
#include "run/scene_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"

namespace glimmora {
namespace {

using testkit::Event;
using testkit::ProgramRun;
using testkit::run_program;

// The scenes a run shows at its start and at its choices, with the frames of the choices.
std::vector<std::pair<std::uint64_t, int>> scenes_of(const ProgramRun& run) {
  std::vector<std::pair<std::uint64_t, int>> out;
  for (const Event& e : run.events) {
    if (e.kind == Event::Start || e.kind == Event::Choice) out.emplace_back(e.frame, e.a);
  }
  return out;
}

TEST(SceneChoice, FirstSceneIsTheOneTheProgramStartsOn) {
  for (const int seed : {0, 1, 4660, 65535}) {
    const ProgramRun run = run_program({"--seed", std::to_string(seed), "--frames", "1"});
    ASSERT_EQ(run.of(Event::Start).size(), 1u);
    EXPECT_EQ(run::first_scene(static_cast<std::uint16_t>(seed)), run.of(Event::Start)[0].a) << seed;
  }
}

TEST(SceneChoice, EverySceneCanBeTheFirstAndTheSeedIsTheNextThatGivesIt) {
  for (int scene = 0; scene < run::kScenes; ++scene) {
    for (const std::uint16_t from : {std::uint16_t{0}, std::uint16_t{65530}}) {
      const std::uint16_t seed = run::seed_for_scene(scene, from);
      EXPECT_EQ(run::first_scene(seed), scene);
      // None of the seeds passed over starts on it (going round after 65535).
      for (std::uint16_t s = from; s != seed; ++s) ASSERT_NE(run::first_scene(s), scene) << s;
    }
  }
  EXPECT_THROW(run::seed_for_scene(28, 0), std::out_of_range);
  EXPECT_THROW(run::seed_for_scene(-1, 0), std::out_of_range);
}

TEST(SceneChoice, ARunWithSceneIsTheOrdinaryRunOfItsSeed) {
  // --scene only chooses the seed: everything after is the program's own run of that seed.
  const ProgramRun chosen = run_program({"--scene", "17", "--seed", "100", "--frames", "1500"});
  const std::uint16_t seed = run::seed_for_scene(17, 100);
  const ProgramRun plain = run_program({"--seed", std::to_string(seed), "--frames", "1500"});
  ASSERT_FALSE(scenes_of(chosen).empty());
  EXPECT_EQ(scenes_of(chosen).front().second, 17);
  EXPECT_EQ(scenes_of(chosen), scenes_of(plain));
  EXPECT_EQ(chosen.of(Event::Upload).size(), plain.of(Event::Upload).size());
  EXPECT_EQ(chosen.console, plain.console);
  // The exit status counts the words given, as in any run.
  EXPECT_EQ(chosen.status, 7);
}

TEST(SceneChoice, NeitherOptionLeavesTheRunAsGiven) {
  const char* argv[] = {"glimmora", "P300", "--seed", "9"};
  const app::Options options = app::parse_command_line(4, argv);
  const run::RunConfig run = app::run_config(options);
  ASSERT_TRUE(run.seed.has_value());
  EXPECT_EQ(*run.seed, 9);
  EXPECT_EQ(run.program_words, (std::vector<std::string>{"glimmora", "P300"}));
}

TEST(SceneChoice, StaySeedsStartOnTheirSceneAndPickItAgainAtTheFirstChoice) {
  // The first choice with P65535 falls at frame 65535 - 65535 * 4 / 5 = 13107.
  for (int scene = 0; scene < run::kScenes; ++scene) {
    const run::FirstScenes scenes = run::first_scenes(run::stay_seed(scene), run::kStayLength, 13108);
    EXPECT_EQ(scenes.start, scene);
    ASSERT_TRUE(scenes.first_choice.has_value()) << scene;
    EXPECT_EQ(*scenes.first_choice, scene);
  }
}

TEST(SceneChoice, StayRunsOnOneSceneUntilTheSecondChoice) {
  const ProgramRun run = run_program({"--stay", "--scene", "3", "P20", "--frames", "13500"});
  // P20 given before is overridden: the run is one of P65535.
  const std::vector<std::pair<std::uint64_t, int>> expected = {{0, 3}, {13107, 3}};
  EXPECT_EQ(scenes_of(run), expected);
  EXPECT_EQ(run.status, 7);  // the words given, as in any run
}

// Prints the table of stay seeds (hosts/stay_seeds.inc): for each scene the first seed from 0 on
// whose run starts on it and picks it again at the first choice. Run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*FindStaySeeds*'.
TEST(SceneChoice, DISABLED_FindStaySeeds) {
  std::vector<int> found(run::kScenes, -1);
  int missing = run::kScenes;
  for (std::uint32_t seed = 0; seed < 65536 && missing > 0; ++seed) {
    const int start = run::first_scene(static_cast<std::uint16_t>(seed));
    if (found[static_cast<std::size_t>(start)] >= 0) continue;
    const run::FirstScenes scenes =
        run::first_scenes(static_cast<std::uint16_t>(seed), run::kStayLength, 13108);
    if (scenes.first_choice == start) {
      found[static_cast<std::size_t>(start)] = static_cast<int>(seed);
      --missing;
    }
  }
  std::string table;
  for (int scene = 0; scene < run::kScenes; ++scene)
    table += std::to_string(found[static_cast<std::size_t>(scene)]) + ", ";
  std::printf("%s\n", table.c_str());
  EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace glimmora
