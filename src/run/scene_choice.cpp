#include "run/scene_choice.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/host.h"
#include "run/session.h"

namespace glimmora::run {

namespace {

// Notes the first scene and the first choice; ends the run at once when `stop_at_start`.
class SceneWatch final : public platform::Host {
 public:
  SceneWatch(platform::Machine& machine, bool stop_at_start)
      : machine_(machine), stop_at_start_(stop_at_start) {}

  void probe(dos::Probe event, std::int32_t a, std::int32_t /*b*/) override {
    if (event == dos::Probe::Start) {
      scenes.start = a;
      if (stop_at_start_) machine_.request_stop();
    } else if (event == dos::Probe::Choice && !scenes.first_choice) {
      scenes.first_choice = a;
      machine_.request_stop();
    }
  }

  FirstScenes scenes;

 private:
  platform::Machine& machine_;
  bool stop_at_start_;
};

FirstScenes watch(std::uint16_t seed, std::optional<std::uint16_t> length, std::uint32_t frames) {
  RunConfig config;
  config.seed = seed;
  config.frames = frames;
  config.quiet = true;
  config.program_words = {"glimmora"};
  if (length) config.program_words.push_back("P" + std::to_string(*length));
  config.word_count = static_cast<int>(config.program_words.size());
  platform::VirtualClock clock;
  Session session(config, clock);
  SceneWatch watch(session.machine(), !length);
  session.add_host(watch);
  session.run();
  return watch.scenes;
}

// Found with first_scenes(seed, kStayLength, ...) over the seeds from 0 on: for each scene the first
// seed that starts on it and picks it again at the first choice.
constexpr std::array<std::uint16_t, kScenes> kStaySeeds = {
#include "run/stay_seeds.inc"
};

}  // namespace

FirstScenes first_scenes(std::uint16_t seed, std::uint16_t length, std::uint32_t frames) {
  return watch(seed, length, frames);
}

int first_scene(std::uint16_t seed) {
  return watch(seed, std::nullopt, 1).start;
}

std::uint16_t seed_for_scene(int scene, std::uint16_t from) {
  if (scene < 0 || scene >= kScenes) throw std::out_of_range("no scene " + std::to_string(scene));
  std::uint16_t seed = from;
  // Every scene is the first of many seeds; the search ends long before it could go all the way round.
  for (std::uint32_t tried = 0; tried < 65536; ++tried, ++seed) {
    if (first_scene(seed) == scene) return seed;
  }
  throw std::logic_error("no seed starts on scene " + std::to_string(scene));
}

std::uint16_t stay_seed(int scene) {
  if (scene < 0 || scene >= kScenes) throw std::out_of_range("no scene " + std::to_string(scene));
  return kStaySeeds[static_cast<std::size_t>(scene)];
}

}  // namespace glimmora::run
