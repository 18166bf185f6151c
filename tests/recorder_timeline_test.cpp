#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hosts/recorder/timeline.h"

namespace glimmora::hosts::recorder {
namespace {

using platform::kRefreshTicks;

struct GifFrame {
  int picture;
  int delay;
};

// Runs the planner over pictures 0, 1, 2 ... that start at `starts` and a recording that ends at `end`.
std::vector<GifFrame> plan(const std::vector<Ticks>& starts, Ticks end) {
  std::vector<GifFrame> frames;
  GifTimeline<int> timeline([&](int&& picture, int delay) { frames.push_back({picture, delay}); });
  for (std::size_t i = 0; i < starts.size(); ++i) timeline.change(starts[i], static_cast<int>(i));
  timeline.finish(end);
  return frames;
}

std::vector<Ticks> every(Ticks period, Ticks end) {
  std::vector<Ticks> starts;
  for (Ticks t = 0; t < end; t += period) starts.push_back(t);
  return starts;
}

// The promises of the planner, checked on any run.
void check_plan(const std::vector<Ticks>& starts, Ticks end, const std::vector<GifFrame>& frames) {
  ASSERT_FALSE(frames.empty());
  const std::int64_t last = nearest_centisecond(end);
  std::int64_t total = 0;
  int previous = -1;
  std::vector<bool> shown(starts.size(), false);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const GifFrame& f = frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i << " picture " << f.picture << " delay " << f.delay);
    ASSERT_GE(f.picture, 0);
    ASSERT_LT(f.picture, static_cast<int>(starts.size()));
    EXPECT_GT(f.picture, previous) << "pictures keep their order and appear once";
    if (last >= 2) {
      EXPECT_GE(f.delay, 2) << "at most 50 frames a second";
    }
    EXPECT_LE(f.delay, 65535);
    // Every frame but the last starts less than a hundredth away from its picture's own start.
    if (i + 1 < frames.size()) {
      const Ticks off = total * kTicksPerCentisecond - starts[static_cast<std::size_t>(f.picture)];
      EXPECT_LT(off, kTicksPerCentisecond);
      EXPECT_GT(off, -kTicksPerCentisecond);
    }
    shown[static_cast<std::size_t>(f.picture)] = true;
    total += f.delay;
    previous = f.picture;
  }
  EXPECT_EQ(total, std::max<std::int64_t>(last, 1)) << "the delays add up to the display time";
  EXPECT_EQ(frames.back().picture, static_cast<int>(starts.size()) - 1) << "ends on the picture on screen";
  // No picture on screen for longer than 2 hundredths is left out (short of the very end, where the
  // last picture takes precedence).
  for (std::size_t p = 0; p < starts.size(); ++p) {
    const Ticks until = p + 1 < starts.size() ? starts[p + 1] : end;
    if (until - starts[p] > 2 * kTicksPerCentisecond && starts[p] < end - 5 * kTicksPerCentisecond) {
      EXPECT_TRUE(shown[p]) << "picture " << p << " from " << starts[p] << " to " << until;
    }
  }
}

TEST(GifTimeline, EveryRefreshBecomesFiftyFramesASecondWorkedExample) {
  // Changes at every refresh (1.4268 hundredths apart): frames start at 0, 2, 4, 6, 8 hundredths.
  // Picture 1 (from 1.43) is replaced by picture 2 (from 2.85) since 4 would be 1.15 late for it;
  // picture 5 (7.13) gives way to picture 6 (8.56); picture 7 (9.99) starts at 10, which is the end
  // (7 refreshes = 9.99 hundredths), so it takes over the frame at 8.
  const auto frames = plan(every(kRefreshTicks, 7 * kRefreshTicks + 1), 7 * kRefreshTicks);
  const std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 2}, {3, 2}, {4, 2}, {7, 2}};
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].picture, expected[i].first) << i;
    EXPECT_EQ(frames[i].delay, expected[i].second) << i;
  }
}

TEST(GifTimeline, KeepsEveryFrameOfThreeRefreshesWithTheRoundingCarried) {
  // The usual frame: three refreshes, 4.2804 hundredths. Starts 0, 4.28, 8.56, 12.84, 17.12, 21.40,
  // 25.68 round to 0, 4, 9, 13, 17, 21, 26: delays 4, 5, 4, 4, 4, 5 rather than a drifting 4 each.
  const auto frames = plan(every(3 * kRefreshTicks, 21 * kRefreshTicks), 21 * kRefreshTicks);
  const std::vector<int> delays = {4, 5, 4, 4, 4, 5, 4};  // the last from 25.68 to 29.96 -> 26 to 30
  ASSERT_EQ(frames.size(), delays.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].picture, static_cast<int>(i));
    EXPECT_EQ(frames[i].delay, delays[i]) << i;
  }
}

TEST(GifTimeline, HoldsItsPromisesOnTypicalRuns) {
  struct Case {
    const char* name;
    std::vector<Ticks> starts;
    Ticks end;
  };
  std::vector<Case> cases;
  cases.push_back({"every refresh", every(kRefreshTicks, 700 * kRefreshTicks), 700 * kRefreshTicks});
  cases.push_back(
      {"every third refresh", every(3 * kRefreshTicks, 700 * kRefreshTicks), 700 * kRefreshTicks});
  cases.push_back(
      {"every second refresh", every(2 * kRefreshTicks, 701 * kRefreshTicks), 701 * kRefreshTicks});
  // Frames of three refreshes, then a fade at every refresh, then frames again; ending mid-refresh.
  std::vector<Ticks> mixed;
  Ticks t = 0;
  for (int i = 0; i < 50; ++i, t += 3 * kRefreshTicks) mixed.push_back(t);
  for (int i = 0; i < 129; ++i, t += kRefreshTicks) mixed.push_back(t);
  for (int i = 0; i < 50; ++i, t += 3 * kRefreshTicks) mixed.push_back(t);
  cases.push_back({"frames, fade, frames", mixed, t - 2 * kRefreshTicks + 12345});
  cases.push_back({"one picture", {0}, 5 * kRefreshTicks});
  cases.push_back({"a very short recording", {0, kRefreshTicks}, kRefreshTicks + 1000});
  cases.push_back({"a change just before the end", {0, 100 * kRefreshTicks}, 100 * kRefreshTicks + 20000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check_plan(c.starts, c.end, plan(c.starts, c.end));
  }
}

TEST(GifTimeline, HoldsItsPromisesOnRandomRuns) {
  std::mt19937 random(1234);
  for (int run = 0; run < 300; ++run) {
    std::vector<Ticks> starts = {0};
    const int changes = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < changes; ++i) {
      // Refreshes apart, and now and then a change part-way through one (a wait that ends mid-refresh).
      Ticks gap = std::uniform_int_distribution<Ticks>(1, 8)(random) * kRefreshTicks;
      if (random() % 5 == 0) gap = std::uniform_int_distribution<Ticks>(1, 3 * kRefreshTicks)(random);
      starts.push_back(starts.back() + gap);
    }
    const Ticks end = starts.back() + std::uniform_int_distribution<Ticks>(1, 6 * kRefreshTicks)(random);
    SCOPED_TRACE(testing::Message() << "run " << run);
    check_plan(starts, end, plan(starts, end));
    if (HasFailure()) break;
  }
}

TEST(GifTimeline, SplitsAPictureLongerThanTheLongestDelay) {
  const Ticks end = 70000 * kTicksPerCentisecond;  // 700 s
  const auto frames = plan({0}, end);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].picture, 0);
  EXPECT_EQ(frames[1].picture, 0);
  EXPECT_EQ(frames[0].delay + frames[1].delay, 70000);
  EXPECT_GE(frames[1].delay, 2);
}

TEST(VideoTimeline, ShowsThePictureOnScreenAtEachFrameTime) {
  // Pictures 0, 1, 2 from 0, 1.5 and 2 refreshes; 70 frames a second (a little slower than the
  // refresh): frame k at k/70 s.
  std::vector<std::pair<int, bool>> frames;
  VideoTimeline<int> video(70,
                           [&](const int& picture, bool repeat) { frames.emplace_back(picture, repeat); });
  video.change(0, 0);
  video.change(kRefreshTicks * 3 / 2, 1);
  video.change(2 * kRefreshTicks, 2);
  video.finish(video_frame_time(6, 70));
  // Frame 1 at 359642 ticks (just after refresh 1 began) still shows picture 0; frame 2 at 719285
  // shows picture 2 (picture 1 fell between two frame times).
  const std::vector<std::pair<int, bool>> expected = {{0, false}, {0, true}, {2, false},
                                                      {2, true},  {2, true}, {2, true}};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(video.frames(), 6);
}

TEST(VideoTimeline, FrameCountMatchesTheDisplayTime) {
  struct Case {
    double seconds;
    int fps;
    std::int64_t frames;
  };
  for (const Case c : {Case{5.0, 70, 350}, Case{2.0, 30, 60}, Case{0.5, 24, 12}, Case{1.0 / 3, 25, 8}}) {
    const Ticks length = seconds_to_ticks(c.seconds);
    EXPECT_EQ(video_frame_count(length, c.fps), c.frames) << c.seconds << " s at " << c.fps;
    std::int64_t n = 0;
    VideoTimeline<int> video(c.fps, [&](const int&, bool) { ++n; });
    video.change(0, 0);
    video.change(length / 2, 1);
    video.finish(length);
    EXPECT_EQ(n, c.frames);
  }
}

}  // namespace
}  // namespace glimmora::hosts::recorder
