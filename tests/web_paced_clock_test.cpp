// The page's clock: the program's time follows the animation frames' time, whatever their rate, never
// races through a gap, and stands still while paused.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/web/paced_clock.h"

namespace glimmora {
namespace {

using hosts::web::PacedClock;
using platform::kRefreshTicks;
using platform::Ticks;

// The page as the program's suspensions see it: every suspension is one animation frame, `period`
// milliseconds after the last (or `gap` once, at frame `gap_at`).
struct Page {
  double stamp = 1000;
  double period = 1000.0 / 60;
  int frames = 0;
  int gap_at = -1;
  double gap = 0;
  PacedClock* clock = nullptr;
};
Page* g_page = nullptr;

void next_frame() {
  Page& p = *g_page;
  ++p.frames;
  p.stamp += p.frames == p.gap_at ? p.gap : p.period;
  p.clock->animation_frame(p.stamp);
}

double ms_of(Ticks t) {
  return static_cast<double>(platform::to_nanoseconds(t)) / 1e6;
}

TEST(WebPacedClock, TheProgramKeepsItsRefreshRateWhateverTheRateOfAnimationFrames) {
  for (const double hz : {30.0, 60.0, 120.0, 144.0, 240.0}) {
    Page page;
    page.period = 1000.0 / hz;
    PacedClock clock(&next_frame);
    page.clock = &clock;
    g_page = &page;
    clock.animation_frame(page.stamp);
    const double start = page.stamp;
    // The program waits for each of 700 refreshes (10 seconds of the display mode's 70.086 Hz).
    for (Ticks refresh = 1; refresh <= 700; ++refresh) {
      clock.wait_until(refresh * kRefreshTicks, system::StopRequest{});
      // It goes on at the first animation frame at or after that time on the page's clock.
      const double due = start + ms_of(refresh * kRefreshTicks);
      ASSERT_GE(page.stamp + 1e-6, due) << hz << " Hz, refresh " << refresh;
      ASSERT_LT(page.stamp, due + page.period + 1e-6) << hz << " Hz, refresh " << refresh;
    }
    EXPECT_NEAR(page.stamp - start, 700 * 1000 / 70.086, page.period + 1) << hz << " Hz";
    EXPECT_EQ(clock.now(), 700 * kRefreshTicks);
  }
}

TEST(WebPacedClock, AGapCountsAsOneLongestStepAndAForgottenFrameAsNone) {
  for (const bool forget : {false, true}) {
    Page page;
    page.gap_at = 10;
    page.gap = 60'000;  // a tab hidden for a minute
    PacedClock clock(&next_frame);
    page.clock = &clock;
    g_page = &page;
    clock.animation_frame(page.stamp);
    clock.wait_until(hosts::web::ticks_from_milliseconds(9 * page.period - 0.001),
                     system::StopRequest{});  // nine frames
    ASSERT_EQ(page.frames, 9);
    if (forget) clock.forget_last_frame();
    clock.wait_until(clock.limit() + 1, system::StopRequest{});  // the gap comes in the next frame
    // The gap plays the longest step; forgotten, it plays nothing and the frame after it one period.
    const double expected = 9 * page.period + (forget ? page.period : PacedClock::kLongestStep);
    EXPECT_NEAR(clock.played(), expected, 1e-6) << (forget ? "forgotten" : "gap");
    EXPECT_EQ(page.frames, forget ? 11 : 10);
  }
}

TEST(WebPacedClock, PausedTheProgramHoldsWhereItIsAndGoesOnFromThereWhenPlaying) {
  Page page;
  PacedClock clock(&next_frame);
  page.clock = &clock;
  g_page = &page;
  clock.animation_frame(page.stamp);
  clock.wait_until(10 * kRefreshTicks, system::StopRequest{});
  const Ticks paused_at = clock.now();
  clock.set_playing(false);
  for (int i = 0; i < 600; ++i) next_frame();  // ten seconds of frames while paused
  EXPECT_EQ(clock.limit(), paused_at);
  EXPECT_FALSE(clock.can_resume());
  const double stamp_at_play = page.stamp;
  clock.set_playing(true);
  clock.wait_until(paused_at + 70 * kRefreshTicks,
                   system::StopRequest{});  // one more second of the program's time
  EXPECT_NEAR(page.stamp - stamp_at_play, 1000 * 70 / 70.086, page.period + 1e-6);
}

TEST(WebPacedClock, UnlimitedWaitsReturnAtOnce) {
  Page page;
  PacedClock clock(&next_frame);
  page.clock = &clock;
  g_page = &page;
  clock.set_unlimited(true);
  clock.wait_until(1000 * kRefreshTicks, system::StopRequest{});
  EXPECT_EQ(page.frames, 0);
  EXPECT_EQ(clock.now(), 1000 * kRefreshTicks);
}

}  // namespace
}  // namespace glimmora
