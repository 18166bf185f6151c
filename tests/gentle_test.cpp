// The gentle colours: what they do to every colour, how fast they may change, that they take the
// flashes and patterns the report finds away, and that they never change the run.
#include "run/gentle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/colour.h"
#include "analysis/flash.h"
#include "platform/machine.h"
#include "run/session.h"

namespace {

using glimmora::analysis::Analyzer;
using glimmora::analysis::Figures;
using glimmora::platform::Frame;
using glimmora::platform::Rgb6;
using glimmora::run::Gentle;
using Palette = std::array<Rgb6, 256>;

double luminance(Rgb6 c) {
  return glimmora::analysis::relative_luminance(glimmora::analysis::linear(c));
}

TEST(Gentle, EveryColourIsSoftNeverSaturatedRed) {
  double darkest = 1, lightest = 0, reddest = 0;
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) {
      for (int b = 0; b < 64; ++b) {
        const auto c = Gentle::settled(
            Rgb6{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
        const double y = glimmora::analysis::relative_luminance(c);
        darkest = std::min(darkest, y);
        lightest = std::max(lightest, y);
        reddest = std::max(reddest, glimmora::analysis::red_share(c));
      }
    }
  }
  EXPECT_GE(darkest, Gentle::kDarkest - 1e-9);
  EXPECT_LE(lightest, Gentle::kLightest + 1e-9);
  EXPECT_LE(reddest, Gentle::kMostRed + 1e-9);
  // The lightest against the darkest is below the contrast of a high-contrast pattern.
  EXPECT_LT((lightest - darkest) / (lightest + darkest), glimmora::analysis::kPatternContrast);
}

TEST(Gentle, FadesInFromBlackAndMovesNoFasterThanTheCap) {
  Gentle gentle;
  gentle.restart();
  Palette white, black, shown;
  white.fill(Rgb6{63, 63, 63});
  black.fill(Rgb6{0, 0, 0});
  gentle.step(white, 1, shown);
  EXPECT_LT(luminance(shown[7]), 0.01) << "a cut instead of a fade";
  // Flashing black and white at every refresh: the shown luminance creeps, by the cap (and one step
  // of the DAC's six bits, which rounding can add) at most.
  double before = luminance(shown[7]);
  double most = 0;
  for (int refresh = 0; refresh < 400; ++refresh) {
    gentle.step(refresh % 2 ? black : white, 1, shown);
    most = std::max(most, std::abs(luminance(shown[7]) - before));
    before = luminance(shown[7]);
  }
  // The largest step of a grey's six bits within the band's light.
  double dac_step = 0;
  for (std::uint8_t v = 0; v < 63; ++v) {
    const Rgb6 grey{v, v, v}, next{static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 1),
                                   static_cast<std::uint8_t>(v + 1)};
    if (luminance(grey) <= Gentle::kLightest)
      dac_step = std::max(dac_step, luminance(next) - luminance(grey));
  }
  EXPECT_LE(most, Gentle::kStepPerRefresh + dac_step);
  EXPECT_GT(most, 0);
  // Several refreshes at once move as far as each would have.
  Gentle later;
  later.restart();
  later.step(white, 1000, shown);
  EXPECT_NEAR(luminance(shown[7]), Gentle::kLightest, 0.01);
}

// Each picture through the gentle colours, one refresh apart.
Figures gently(const std::vector<Frame>& pictures, int refreshes) {
  Gentle gentle;
  gentle.restart();
  Analyzer analyzer;
  for (int n = 0; n < refreshes; ++n) {
    Frame shown = pictures[static_cast<std::size_t>(n) % pictures.size()];
    gentle.step(shown.dac, 1, shown.dac);
    analyzer.show(n / 70.086, shown);
  }
  return analyzer.whole(refreshes / 70.086);
}

TEST(Gentle, TakesAwayTheFlashesAndPatternsTheReportFinds) {
  // A 5 Hz full-screen flash, a 5 Hz red flash (the synthetic cases that fail plainly), and a black and
  // white striped pattern.
  Frame white, black, red, grey, stripes;
  white.dac.fill(Rgb6{63, 63, 63});
  red.dac.fill(Rgb6{63, 0, 0});
  grey.dac.fill(Rgb6{32, 32, 32});
  for (std::size_t i = 0; i < stripes.pixels.size(); ++i) stripes.pixels[i] = (i % 320) / 8 % 2 ? 1 : 2;
  stripes.dac[1] = Rgb6{63, 63, 63};
  std::vector<Frame> flash, red_flash;
  for (int n = 0; n < 7; ++n) flash.push_back(white), red_flash.push_back(red);
  for (int n = 0; n < 7; ++n) flash.push_back(black), red_flash.push_back(grey);
  const Figures f = gently(flash, 700);
  EXPECT_TRUE(f.general.passes()) << f.general.flashes_per_second << " flashes/s over "
                                  << f.general.field_share;
  EXPECT_LE(f.general.flashes_per_second, 3);
  const Figures r = gently(red_flash, 700);
  EXPECT_EQ(r.red.flashes_per_second, 0);
  const Figures s = gently({stripes}, 300);
  EXPECT_FALSE(s.pattern.high_contrast()) << s.pattern.pairs << " pairs at " << s.pattern.contrast;
  EXPECT_GT(s.pattern.pairs, 5);  // the stripes are still there, softly
}

// What a session shows and what the program does, for one run.
struct Seen final : glimmora::platform::Host {
  std::vector<Palette> uploads, shown;
  void palette_uploaded(const Palette& dac) override { uploads.push_back(dac); }
  void retrace(glimmora::platform::Screen& screen, std::uint64_t) override {
    if (screen.mode() == glimmora::platform::DisplayMode::Graphics) shown.push_back(screen.look().dac);
  }
};

Seen run(bool gentle) {
  glimmora::run::RunConfig config;
  config.frames = 450;
  config.seed = 21;
  config.gentle = gentle;
  config.program_words = {"glimmora", "P300", "C0"};
  config.word_count = 3;
  glimmora::platform::VirtualClock clock;
  glimmora::run::Session session(config, clock);
  session.machine().console().sink = [](std::string_view) {};
  Seen seen;
  session.add_host(seen);
  session.run();
  return seen;
}

TEST(Gentle, ChangesWhatIsShownNeverTheRun) {
  const Seen plain = run(false);
  const Seen gentle = run(true);
  ASSERT_GT(plain.uploads.size(), 500u);
  EXPECT_EQ(plain.uploads, gentle.uploads);
  ASSERT_EQ(plain.shown.size(), gentle.shown.size());
  EXPECT_NE(plain.shown, gentle.shown);
  // The first picture the gentle run shows is all but black: it fades in.
  for (const Rgb6 c : gentle.shown.front()) EXPECT_LT(luminance(c), 0.01) << "no fade in";
}

}  // namespace
