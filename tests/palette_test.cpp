// The palette engine: gradients, the four-layer merge and its drift, colour transitions and fades,
// checked against worked examples, against the step-by-step reference, and over a long seeded run.
#include "core/PALETTE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "core/GLIMMORA.h"
#include "core/VIDEO.h"
#include "palette_reference.h"
#include "platform/machine.h"

namespace glimmora {
namespace {

using platform::Rgb6;
using Palette = std::array<PAL, 256>;

// The generator value that makes random(n) return v.
int raw_for(int n, int v) {
  // Rounds v * 32768 / n up, so the result is the smallest raw value whose raw * n / 32768 reaches
  // v. For n = 11 and v = 5 it gives 14895, and 14895 * 11 / 32768 is 5, while 14894 would still
  // give 4. Needs 0 <= v < n.
  return (v * 32768 + n - 1) / n;
}

// Channels run 0..63, and the last field is the spare byte. Apart from kGreen these also stand in
// coltable, at 0, 1, 2, 5 and 7, which the scripted colour draws rely on.
constexpr PAL kBlack{0, 0, 0, 0}, kRed{63, 0, 0, 0}, kOrange{63, 32, 0, 0}, kCyan{0, 63, 63, 0},
    kBlue{0, 0, 63, 0}, kGreen{0, 63, 0, 0};

// Leaves the spare byte out on purpose. Tests that care about it compare it separately, and
// colours read back from the DAC have none.
bool same_colour(const PAL& a, const PAL& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Every entry set to a pattern, spare bytes included, so that untouched entries show.
Palette patterned(std::uint8_t seed) {
  Palette p;
  for (int i = 0; i < 256; ++i) {
    // The odd factors 1, 3 and 7 make the channels run at different rates modulo 256, so a shifted
    // or swapped entry is noticed. With seed 0x11, entry 254 becomes red 15, green 11, blue 3.
    p[static_cast<std::size_t>(i)] = PAL{lo8(seed + i), lo8(seed + 3 * i), lo8(seed + 7 * i), lo8(0xA0 + i)};
  }
  return p;
}

// Sets up a machine on a virtual clock and puts the engine's global state at known values for each
// test. The member order matters: machine takes the clock and installed takes the machine, so they
// are built in that order and destroyed in reverse.
struct PaletteTest : ::testing::Test {
  platform::VirtualClock clock;
  platform::Machine machine{clock};
  platform::Installed installed{machine};
  std::deque<int> script;  // generator values to hand out before the seeded generator takes over
  // Counts the values handed out by the source set in the constructor, scripted or not. Once a
  // test sets source to nullptr the count stands still.
  int draws = 0;

  // The engine works on globals that outlive a test, so they are reset and then set here. A width
  // of 90 gives a band over entries 0..179, and base_del 63 with max_del 190 gives drift limits of
  // 63..252, which fit in a byte.
  PaletteTest() {
    reset_palette();
    reset_video();
    w = 90;
    max_cnt = 255;
    base_del = 63;
    max_del = 190;
    tdel = 30;
    machine.rng().seed(1);
    machine.rng().source = [this] {
      ++draws;
      if (script.empty()) {
        // A fresh generator is seeded with the number of the draw, so an unscripted draw depends
        // only on its position in the test and the run repeats exactly.
        platform::Rng fallback;
        fallback.seed(static_cast<std::uint32_t>(draws));
        return fallback.next();
      }
      const int v = script.front();
      script.pop_front();
      return v;
    };
  }

  // Keeps the drift from drawing for the next `merges` merges.
  static void hold_drift() {
    // A layer draws on the call that finds its count at limit - 1, so count 0 with limit 255 gives
    // 254 merges without a draw. Offsets and directions stay as they are, so the layers still
    // move.
    for (int k = 0; k < 4; ++k) {
      strobe_cnt[k] = 0;
      strobe_del[k] = 255;
    }
  }

  // Reads back what the hardware palette holds now. The DAC has no spare byte, so it is set to 0
  // and the result is meant for same_colour.
  Palette dac() const {
    Palette p{};
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb6 c = machine.vga().dac()[i];
      p[i] = PAL{c.r, c.g, c.b, 0};
    }
    return p;
  }

  // The palette that a frame of step `step` should upload, from the transition state and the offsets
  // as they are now.
  static Palette expected_frame(u8 step, u8 width, const u8 ofs[4]) {
    // Built from the reference alone. The patterned start makes entries 254 and 255 of a layer
    // stand out if a merge ever read them, since a gradient of width 1..127 fills just 0..253. The
    // caller must copy the offsets before the engine call, which moves them, but call this
    // afterwards, as step 0 replaces the transition colours.
    Palette layer[4], merged = patterned(0);
    PAL* lay[4];
    for (int k = 0; k < 4; ++k) {
      layer[k] = patterned(lo8(k));
      reference::genpal(layer[k].data(), reference::blend(col_from[k], col_to[k], step, max_cnt), width);
      lay[k] = layer[k].data();
    }
    reference::merge(merged.data(), lay, ofs);
    return merged;
  }
};

// --- Gradients -----------------------------------------------------------------------------------------

TEST_F(PaletteTest, GradientWorkedExamples) {
  struct Case {
    u8 w;
    PAL col;
    std::vector<std::pair<int, PAL>> entries;  // entry, expected colour
    int black_from;                            // entries black_from..253 are black
  };
  // For width 4 and red 63 the rising side is 63 * l / 4, truncated: 0, 15, 31, 47. The falling
  // side mirrors it at 7 - l, so the peak appears twice and stays below the full colour. Width 127
  // fills 0..253 exactly and leaves nothing to blacken, and width 1 has just l = 0, which is
  // black.
  const Case cases[] = {
      {4,
       kRed,
       {{0, {0, 0, 0, 0}},
        {1, {15, 0, 0, 0}},
        {2, {31, 0, 0, 0}},
        {3, {47, 0, 0, 0}},
        {4, {47, 0, 0, 0}},
        {5, {31, 0, 0, 0}},
        {6, {15, 0, 0, 0}},
        {7, {0, 0, 0, 0}}},
       8},
      {90,
       kOrange,
       {{1, {0, 0, 0, 0}}, {89, {62, 31, 0, 0}}, {90, {62, 31, 0, 0}}, {178, {0, 0, 0, 0}}},
       179},
      {127, PAL{63, 63, 63, 0}, {{126, {62, 62, 62, 0}}, {127, {62, 62, 62, 0}}, {253, {0, 0, 0, 0}}}, 254},
      {1, kRed, {{0, kBlack}, {1, kBlack}}, 2},
      {60, kBlack, {}, 0},
  };
  for (const Case& c : cases) {
    // The engine's genpal takes its width from this global, so it must be set before the call. The
    // reference takes it as an argument.
    w = c.w;
    Palette dst = patterned(0x11);
    const Palette before = dst;
    genpal(dst.data(), c.col);
    for (const auto& [n, want] : c.entries) {
      EXPECT_TRUE(same_colour(dst[static_cast<std::size_t>(n)], want)) << "w " << int(c.w) << " entry " << n;
    }
    for (int n = c.black_from; n <= 253; ++n) {
      EXPECT_TRUE(same_colour(dst[static_cast<std::size_t>(n)], kBlack))
          << "w " << int(c.w) << " entry " << n;
    }
    // A gradient writes colour fields only, and at these widths it stops at entry 253. Entries 254
    // and 255 must keep the pattern.
    for (std::size_t n = 0; n < 256; ++n) EXPECT_EQ(dst[n].spare, before[n].spare) << n;
    for (std::size_t n : {254u, 255u}) EXPECT_TRUE(same_colour(dst[n], before[n])) << "w " << int(c.w);
  }
}

// Goes past the widths that fit. Width 0 writes nothing: the loop does not run, and top wraps to
// 255, which skips the blackening. Width 128 reaches entry 255, and at 200 top wraps to 143, so
// the mirrored side overlaps the rising one and the order of writes decides the result. Channel
// 255 adds products such as 255 * 254 = 64770, beyond signed 16 bits.
TEST_F(PaletteTest, GradientEqualsTheStepByStepFormulaForEveryWidth) {
  const PAL colours[] = {kBlack, kOrange, PAL{1, 62, 17, 0}, PAL{255, 128, 64, 0}, PAL{64, 200, 255, 0}};
  for (int width = 0; width < 256; ++width) {
    for (const PAL& col : colours) {
      w = lo8(width);
      Palette got = patterned(lo8(width)), want = got;
      genpal(got.data(), col);
      reference::genpal(want.data(), col, w);
      for (std::size_t n = 0; n < 256; ++n) {
        ASSERT_TRUE(same_colour(got[n], want[n]) && got[n].spare == want[n].spare)
            << "w " << width << " colour " << int(col.red) << "," << int(col.green) << "," << int(col.blue)
            << " entry " << n;
      }
    }
  }
}

TEST_F(PaletteTest, BlendWorkedExamples) {
  // Red toward green over 255 steps; the blended colour is seen through its gradient.
  w = 127;
  // Division truncates toward zero, so falling and rising channels change together. At step 128,
  // 63 * 128 / 255 is 31, which gives red 63 - 31 = 32 and green 31. Step 1 still shows pure red
  // because 63 / 255 is 0.
  const std::pair<u8, PAL> cases[] = {{0, {63, 0, 0, 0}},    {1, {63, 0, 0, 0}},   {5, {62, 1, 0, 0}},
                                      {128, {32, 31, 0, 0}}, {254, {1, 62, 0, 0}}, {255, {0, 63, 0, 0}}};
  for (const auto& [step, col] : cases) {
    Palette got = patterned(3), want = patterned(3);
    newpal(got.data(), kRed, kGreen, step);
    genpal(want.data(), col);
    for (std::size_t n = 0; n < 256; ++n) {
      ASSERT_TRUE(same_colour(got[n], want[n]) && got[n].spare == want[n].spare)
          << "step " << int(step) << " entry " << n;
    }
  }
}

TEST_F(PaletteTest, BlendEqualsTheStepByStepFormulaForEveryColourPairAndStep) {
  // Counts 100 and 1 let the step run past the end of the transition, where the result wraps in a
  // byte. From 63 to 0 with count 100, step 255 gives 63 - 160 = -97, kept as 159.
  for (int cnt : {255, 100, 1}) {
    max_cnt = lo8(cnt);
    for (const PAL& from : coltable) {
      for (const PAL& to : coltable) {
        // Steps of 3 shorten the run and still include both 0 and 255, as 255 is 85 * 3.
        for (int step = 0; step < 256; step += 3) {
          Palette got = patterned(9), want = patterned(9);
          newpal(got.data(), from, to, lo8(step));
          reference::genpal(want.data(), reference::blend(from, to, lo8(step), max_cnt), w);
          for (std::size_t n = 0; n < 256; ++n) ASSERT_TRUE(same_colour(got[n], want[n])) << step << " " << n;
        }
      }
    }
  }
}

// --- Merge and drift ---------------------------------------------------------------------------------

TEST_F(PaletteTest, MergeReadsEachLayerThroughItsOffset) {
  // The offsets are 0 after the reset, so palette entry n shows entry n - 1 of the layers. The
  // drift is held to keep random draws out of the picture.
  hold_drift();
  Palette lay[4];
  for (int k = 0; k < 4; ++k) {
    lay[k] = Palette{};
    for (int i = 0; i < 256; ++i) {
      // Small distinct values: layer k's red is its entry number mod 8, green and blue mark the layer.
      lay[k][static_cast<std::size_t>(i)] =
          PAL{lo8(i % 8), lo8(k == 1 ? 1 : 0), lo8(k == 3 ? (i % 16) : 0), 0};
    }
  }
  Palette dst = patterned(0x40);
  const Palette before = dst;
  merge4pal(dst.data(), lay[0].data(), lay[1].data(), lay[2].data(), lay[3].data());
  for (int n = 1; n <= 254; ++n) {
    const auto e = static_cast<std::size_t>(n - 1);
    // Four layers add the same red. Entry 10 reads layer entry 9, whose red is 9 % 8 = 1, and so
    // shows 4. The largest sum is 28, well under the clamp at 63.
    EXPECT_EQ(dst[static_cast<std::size_t>(n)].red, 4 * ((n - 1) % 8)) << n;
    EXPECT_EQ(dst[static_cast<std::size_t>(n)].green, 1) << n;
    EXPECT_EQ(dst[static_cast<std::size_t>(n)].blue, lay[3][e].blue) << n;
  }
  for (std::size_t n = 0; n < 256; ++n) EXPECT_EQ(dst[n].spare, before[n].spare);

  // Offset 253 in layer 2: palette entry 1 shows its entry 253, entry 2 its entry 0.
  Palette zero{};
  Palette marked{};
  marked[253] = PAL{7, 0, 0, 0};
  marked[0] = PAL{0, 9, 0, 0};
  marked[254] = marked[255] = PAL{63, 63, 63, 0};  // never read
  // The merge above moved the offsets by one entry, so they are put back first. With offset 253,
  // entry 1 reads (0 + 253) % 254 = 253 and entry 2 reads 254 % 254 = 0, so the ring has 254
  // entries, not 256.
  strobe_ofs[0] = strobe_ofs[1] = strobe_ofs[3] = 0;
  strobe_ofs[2] = 253;
  merge4pal(dst.data(), zero.data(), zero.data(), marked.data(), zero.data());
  EXPECT_TRUE(same_colour(dst[1], PAL{7, 0, 0, 0}));
  EXPECT_TRUE(same_colour(dst[2], PAL{0, 9, 0, 0}));
  for (int n = 3; n <= 254; ++n) EXPECT_TRUE(same_colour(dst[static_cast<std::size_t>(n)], kBlack)) << n;
}

TEST_F(PaletteTest, MergeClampsSumsAndFixesTheEnds) {
  hold_drift();
  // 16 + 16 + 16 + 15 = 63 lies just on the limit and 16 * 4 = 64 just above it. The large values
  // show that the sum is formed before it is clamped, in more than 8 bits: four times 255 is 1020.
  const struct {
    u8 reds[4];
    u8 want;
  } cases[] = {{{63, 63, 63, 63}, 63},    {{10, 20, 0, 30}, 60}, {{16, 16, 16, 15}, 63},
               {{16, 16, 16, 16}, 63},    {{0, 0, 0, 62}, 62},   {{200, 0, 0, 0}, 63},
               {{255, 255, 255, 255}, 63}};
  for (const auto& c : cases) {
    Palette lay[4];
    // Uniform layers look the same through any offset, so the drift from one case to the next
    // needs no undoing.
    for (int k = 0; k < 4; ++k) lay[k].fill(PAL{c.reds[k], c.reds[k], 0, 0x77});
    Palette dst = patterned(1);
    merge4pal(dst.data(), lay[0].data(), lay[1].data(), lay[2].data(), lay[3].data());
    EXPECT_TRUE(same_colour(dst[0], kBlack));
    EXPECT_TRUE(same_colour(dst[255], PAL{11, 11, 11, 0}));
    for (int n = 1; n <= 254; ++n) {
      ASSERT_TRUE(same_colour(dst[static_cast<std::size_t>(n)], PAL{c.want, c.want, 0, 0}))
          << int(c.reds[0]) << " entry " << n;
    }
  }
}

TEST_F(PaletteTest, MergeEqualsTheStepByStepFormula) {
  hold_drift();
  // A fixed seed makes a failing trial number reproducible.
  std::mt19937 gen(7);
  for (int trial = 0; trial < 400; ++trial) {
    // Half the trials stay within 0..63 per channel, as the engine's layers do; the rest use any byte.
    const int top = trial % 2 ? 255 : 63;
    std::uniform_int_distribution<int> value(0, top), offset(0, 255);
    Palette lay[4];
    for (auto& l : lay) {
      for (auto& e : l) e = PAL{lo8(value(gen)), lo8(value(gen)), lo8(value(gen)), lo8(offset(gen))};
    }
    // The first eight trials run layers 0..2 through the combinations of the ring's ends 0 and
    // 253, with layer 3 following layer 0. Trial 5 gives 253, 0, 253, 253. Later trials take any
    // byte, including 254 and 255, which the modulo must bring back into the ring.
    for (int k = 0; k < 4; ++k) strobe_ofs[k] = lo8(trial < 8 ? 253 * (trial >> (k % 3) & 1) : offset(gen));
    // Copied before the merge, because merge4pal reads the offsets and then moves them.
    const u8 ofs[4] = {strobe_ofs[0], strobe_ofs[1], strobe_ofs[2], strobe_ofs[3]};
    Palette got = patterned(lo8(trial)), want = got;
    PAL* lays[4] = {lay[0].data(), lay[1].data(), lay[2].data(), lay[3].data()};
    merge4pal(got.data(), lays[0], lays[1], lays[2], lays[3]);
    reference::merge(want.data(), lays, ofs);
    for (std::size_t n = 0; n < 256; ++n) {
      ASSERT_TRUE(same_colour(got[n], want[n]) && got[n].spare == want[n].spare) << trial << " " << n;
    }
    // Renewed after each trial, since 400 merges are more than one hold covers.
    hold_drift();
  }
}

// The destination is also layers 0 and 2, so entries already written are read again. Through
// offset 0, entry n reads entry n - 1, which has just been merged. Through offset 5, reads run
// ahead until they wrap at entry 250 and meet merged entries. Fetching entries in advance would
// change the result.
TEST_F(PaletteTest, MergeIntoOneOfItsOwnLayersGoesEntryByEntry) {
  hold_drift();
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> value(0, 40);
  Palette a, b, c;
  for (auto* l : {&a, &b, &c}) {
    for (auto& e : *l) e = PAL{lo8(value(gen)), lo8(value(gen)), lo8(value(gen)), 0};
  }
  strobe_ofs[0] = 5;
  strobe_ofs[1] = 250;
  strobe_ofs[2] = 0;
  strobe_ofs[3] = 100;
  const u8 ofs[4] = {5, 250, 0, 100};
  // The reference works on its own copies, because both merges overwrite a layer they read. ref_a
  // appears twice in the list to give the same overlap.
  Palette ref_a = a, ref_b = b, ref_c = c;
  PAL* ref_lays[4] = {ref_a.data(), ref_b.data(), ref_a.data(), ref_c.data()};
  reference::merge(ref_a.data(), ref_lays, ofs);
  merge4pal(a.data(), a.data(), b.data(), a.data(), c.data());
  for (std::size_t n = 0; n < 256; ++n) ASSERT_TRUE(same_colour(a[n], ref_a[n])) << n;
}

TEST_F(PaletteTest, StrobeMovesTheOffsetOneEntryAndWraps) {
  // Direction 1 adds an entry and 0 takes one away, on a ring of 0..253. Count 10 is far from
  // limit 200, so just the offset and the count may change.
  const struct {
    u8 ofs, dir, want;
  } cases[] = {{253, 1, 0}, {0, 0, 253}, {100, 1, 101}, {100, 0, 99}, {252, 1, 253}, {1, 0, 0}};
  for (const auto& c : cases) {
    u8 ofs = c.ofs, cnt = 10, dir = c.dir, del = 200;
    strobe(&ofs, &cnt, &dir, &del);
    EXPECT_EQ(ofs, c.want) << int(c.ofs) << " " << int(c.dir);
    EXPECT_EQ(cnt, 11);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(del, 200);
  }
  EXPECT_EQ(draws, 0);
}

TEST_F(PaletteTest, StrobeDrawsADirectionThenALimitWhenTheCountIsReached) {
  // Limit 63 is met on the call that starts with count 62. This first call starts at 61, so it
  // merely counts and moves.
  u8 ofs = 50, cnt = 61, dir = 1, del = 63;
  strobe(&ofs, &cnt, &dir, &del);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(cnt, 62);
  EXPECT_EQ(ofs, 51);

  // Direction first, then limit: swapped, these values would give direction 0 and limit 63 + 95.
  script = {raw_for(2, 0), raw_for(190, 5)};
  // The draw sets direction 0 and limit base_del + 5 = 68 and restarts the count. The new
  // direction is already used in this call, so the offset goes from 51 back to 50.
  strobe(&ofs, &cnt, &dir, &del);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(del, 68);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(ofs, 50);  // moved in the new direction

  // A limit of 0 (the state at program start) draws at once, whatever the count.
  u8 ofs2 = 0, cnt2 = 200, dir2 = 0, del2 = 0;
  // 189 is the largest result of random(190), so this also covers the highest normal limit, 63 +
  // 189 = 252.
  script = {raw_for(2, 1), raw_for(190, 189)};
  strobe(&ofs2, &cnt2, &dir2, &del2);
  EXPECT_EQ(dir2, 1);
  EXPECT_EQ(del2, 252);
  EXPECT_EQ(cnt2, 0);
  EXPECT_EQ(ofs2, 1);

  // The limit is kept in 8 bits.
  base_del = 200;
  u8 ofs3 = 9, cnt3 = 0, dir3 = 0, del3 = 1;
  script = {raw_for(2, 1), raw_for(190, 100)};
  strobe(&ofs3, &cnt3, &dir3, &del3);
  EXPECT_EQ(del3, 44);  // 300 - 256
}

TEST_F(PaletteTest, FirstMergeDrawsForEveryLayerInOrder) {
  // After a reset the limits are 0, so the first merge draws twice for layer 0, then for layer 1,
  // and so on. Directions alternate and limits become 64, 74, 84 and 94, so a draw that reaches
  // the wrong layer is noticed.
  for (int k = 0; k < 4; ++k) {
    script.push_back(raw_for(2, k % 2));
    script.push_back(raw_for(190, 10 * k + 1));
  }
  Palette lay{}, dst{};
  merge4pal(dst.data(), lay.data(), lay.data(), lay.data(), lay.data());
  EXPECT_EQ(draws, 8);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(strobe_dir[k], k % 2) << k;
    EXPECT_EQ(strobe_del[k], 63 + 10 * k + 1) << k;
    EXPECT_EQ(strobe_cnt[k], 0) << k;
    EXPECT_EQ(strobe_ofs[k], k % 2 ? 1 : 253) << k;
  }
}

// --- Rotation and colour choice ------------------------------------------------------------------------

TEST_F(PaletteTest, NewTransitionDrawsColoursInOrder) {
  struct Case {
    std::vector<int> values;  // random results, in draw order
    PAL to[4];
    u8 max_pal;
  };
  // The first value picks layer 0's colour, the second is max_pal - 1, and the rest fill the
  // highest layers in rising order. In the third case, 2 makes max_pal 3: layer 1 goes black, and
  // colours 2 and 1 go to layers 2 and 3. With max_pal 1 there is no third draw.
  const Case cases[] = {
      {{5, 1, 7}, {kCyan, kBlack, kBlack, kBlue}, 2},
      {{2, 3, 1, 5, 7}, {kOrange, kRed, kCyan, kBlue}, 4},
      {{7, 2, 2, 1}, {kBlue, kBlack, kOrange, kRed}, 3},
      {{0, 0}, {kBlack, kBlack, kBlack, kBlack}, 1},
  };
  for (const Case& c : cases) {
    const PAL previous[4] = {kRed, kGreen, kBlue, kOrange};
    for (int k = 0; k < 4; ++k) col_to[k] = previous[k];
    // Held so that the draw count covers the colour choice alone.
    hold_drift();
    script.clear();
    int n = 0;
    // The second value is a draw from 4, the others are draws from the 11 table colours, so they
    // need different scaling.
    for (int v : c.values) script.push_back(raw_for(n++ == 1 ? 4 : 11, v));
    draws = 0;
    pal_rot(0);
    EXPECT_EQ(draws, static_cast<int>(c.values.size()));
    EXPECT_EQ(max_pal, c.max_pal);
    for (int k = 0; k < 4; ++k) {
      // The old targets must become the new start colours, or the picture would jump where two
      // transitions meet.
      EXPECT_TRUE(same_colour(col_from[k], previous[k])) << k;
      EXPECT_TRUE(same_colour(col_to[k], c.to[k])) << "max_pal " << int(c.max_pal) << " layer " << k;
    }
  }
}

TEST_F(PaletteTest, OtherStepsDrawNoColours) {
  col_from[0] = kRed;
  col_to[0] = kCyan;
  col_to[3] = kBlue;
  max_pal = 2;
  for (int step = 1; step < 256; ++step) {
    // Renewed for each step, since 255 merges would otherwise outlast one hold and draw for the
    // drift.
    hold_drift();
    pal_rot(lo8(step));
  }
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(max_pal, 2);
  EXPECT_TRUE(same_colour(col_from[0], kRed));
  EXPECT_TRUE(same_colour(col_to[0], kCyan));
  EXPECT_TRUE(same_colour(col_to[3], kBlue));
  EXPECT_TRUE(same_colour(col_from[3], kBlack));
}

TEST_F(PaletteTest, FirstRotationOfARunUploadsBlackAndGrey) {
  Vopen(0);
  // The new targets are drawn here but do not show: step 0 displays the start colours, and those
  // are the black targets left by the reset.
  pal_rot(0);
  const Palette p = dac();
  for (int n = 0; n <= 254; ++n) EXPECT_TRUE(same_colour(p[static_cast<std::size_t>(n)], kBlack)) << n;
  EXPECT_TRUE(same_colour(p[255], PAL{11, 11, 11, 0}));
  EXPECT_EQ(machine.vga().uploads(), 1u);
}

TEST_F(PaletteTest, EachFrameUploadsTheMergedLayersOfItsStep) {
  Vopen(0);
  // Drops the scripted source, so the values come from the seeded generator itself.
  machine.rng().source = nullptr;
  machine.rng().seed(2024);
  // The first rotation has black start colours. The second turns the drawn targets into the start,
  // so the frames below blend between two drawn sets.
  pal_rot(0);
  pal_rot(0);
  u8 step = 1;
  for (int frame = 0; frame < 600; ++frame) {
    // Taken before the call, since the upload uses the offsets as they are before the drift moves
    // them.
    const u8 ofs[4] = {strobe_ofs[0], strobe_ofs[1], strobe_ofs[2], strobe_ofs[3]};
    pal_rot(step);
    const Palette want = expected_frame(step, w, ofs);  // col_from/col_to as the call left them
    const Palette got = dac();
    for (std::size_t n = 0; n < 256; ++n) {
      ASSERT_TRUE(same_colour(got[n], want[n]))
          << "frame " << frame << " step " << int(step) << " entry " << n;
    }
    // The step wraps from 255 to 0 in its byte, so the 600 frames cross into a new transition
    // twice.
    step = lo8(step + 1);
  }
}

TEST_F(PaletteTest, ColoursStayAtTheEndOfOneTransitionAndTheStartOfTheNext) {
  Vopen(0);
  col_from[0] = kRed;
  col_to[0] = kCyan;
  hold_drift();
  // At step max_cnt the blend has reached the target exactly: 63 * 255 / 255 is 63, with nothing
  // lost to truncation.
  pal_rot(255);
  const Palette last = dac();
  // The next transition starts from the colours reached; the drift moved every layer by one entry,
  // so undo that by putting the offsets back.
  for (int k = 0; k < 4; ++k) strobe_ofs[k] = lo8((strobe_ofs[k] + (strobe_dir[k] ? 253 : 1)) % 254);
  hold_drift();
  // Layer 0 gets a new target and max_pal becomes 1, so two draws suffice. Step 0 does not show
  // the new target.
  script = {raw_for(11, 3), raw_for(4, 0)};
  pal_rot(0);
  EXPECT_TRUE(same_colour(col_from[0], kCyan));
  const Palette first = dac();
  for (std::size_t n = 0; n < 256; ++n) EXPECT_TRUE(same_colour(first[n], last[n])) << n;
}

// --- Fades --------------------------------------------------------------------------------------------

TEST_F(PaletteTest, DarkeningWorkedExamples) {
  Palette p = patterned(0);
  for (auto& e : p) {
    e.red &= 63;
    e.green &= 63;
    e.blue &= 63;
  }
  // Entry 0 gets a colour here, unlike in a merged palette, to show that darkening skips it.
  p[0] = PAL{5, 6, 7, 8};
  p[9] = PAL{3, 5, 40, 0x99};
  const Palette before = p;

  fade_pal(p.data(), 0);
  for (std::size_t n = 0; n < 256; ++n)
    EXPECT_TRUE(same_colour(p[n], before[n]) && p[n].spare == before[n].spare);

  // Channels stop at 0 instead of wrapping: 3 and 5 less 5 both give 0, while 40 gives 35.
  fade_pal(p.data(), 5);
  EXPECT_TRUE(same_colour(p[9], PAL{0, 0, 35, 0}));
  EXPECT_EQ(p[9].spare, 0x99);
  EXPECT_TRUE(same_colour(p[0], PAL{5, 6, 7, 0}));

  // 63 is the largest channel value, so this amount already blackens entries 1..255. Larger ones
  // must do the same without wrapping.
  for (int amount : {63, 64, 200}) {
    Palette q = before;
    fade_pal(q.data(), lo8(amount));
    for (int n = 1; n < 256; ++n) EXPECT_TRUE(same_colour(q[static_cast<std::size_t>(n)], kBlack)) << n;
    EXPECT_TRUE(same_colour(q[0], PAL{5, 6, 7, 0}));
    for (std::size_t n = 0; n < 256; ++n) EXPECT_EQ(q[n].spare, before[n].spare);
  }
}

// Entry 255 is grey 11 darkened with the rest: it shows the darkening of every fade upload up to 11.
struct UploadLog : platform::Host {
  std::vector<int> grey;    // red of entry 255 at each upload
  std::vector<bool> black;  // entries 1..255 all black
  std::vector<platform::Ticks> at;
  void palette_uploaded(const std::array<platform::Rgb6, 256>& /*dac*/) override {
    platform::Machine& m = platform::current();
    const auto& dac = m.vga().dac();
    grey.push_back(dac[255].r);
    bool all = true;
    for (std::size_t n = 1; n < 256; ++n) all = all && dac[n] == Rgb6{};
    black.push_back(all);
    at.push_back(m.clock().now());
  }
  void clear() {
    grey.clear();
    black.clear();
    at.clear();
  }
};

TEST_F(PaletteTest, FadeUploadCountsAndDarkening) {
  struct Case {
    i16 speed;
    std::size_t out_uploads;
    std::vector<int> out_grey_head, out_grey_tail;
    std::size_t in_uploads;
    std::vector<int> in_grey_head, in_grey_tail;
  };
  // A fade-out darkens by 0, speed, 2 * speed and so on up to 63, and a fade-in starts at 64 and
  // goes down while the amount is not negative. Speed 3 gives 0..63 in 22 uploads, then 64, 61 ..
  // 1 in another 22, so grey ends at 11 - 1 = 10. Speed 65 leaves one upload each way.
  const Case cases[] = {
      {1, 64, {11, 10, 9}, {0, 0}, 65, {0, 0}, {9, 10, 11}},
      {3, 22, {11, 8, 5, 2, 0}, {0}, 22, {0}, {4, 7, 10}},  // fade-in ends darkened by 1
      {64, 1, {11}, {11}, 2, {0}, {11}},
      {65, 1, {11}, {11}, 1, {0}, {0}},
  };
  Vopen(0);
  // Equal start and target make the colour independent of the step passed to the fades, and orange
  // keeps an undarkened upload from being black.
  col_from[0] = col_to[0] = kOrange;
  UploadLog log;
  machine.add_host(log);
  for (const Case& c : cases) {
    log.clear();
    fade_out(40, c.speed);
    ASSERT_EQ(log.grey.size(), c.out_uploads) << c.speed;
    EXPECT_TRUE(std::equal(c.out_grey_head.begin(), c.out_grey_head.end(), log.grey.begin())) << c.speed;
    // Compared from the back, so the tail lists need just the last few uploads.
    EXPECT_TRUE(std::equal(c.out_grey_tail.rbegin(), c.out_grey_tail.rend(), log.grey.rbegin())) << c.speed;
    EXPECT_EQ(log.black.front(), false) << c.speed;             // first undarkened
    EXPECT_EQ(log.black.back(), c.out_uploads > 1) << c.speed;  // last darkened by 63: black

    log.clear();
    fade_in(40, c.speed);
    ASSERT_EQ(log.grey.size(), c.in_uploads) << c.speed;
    EXPECT_TRUE(std::equal(c.in_grey_head.begin(), c.in_grey_head.end(), log.grey.begin())) << c.speed;
    EXPECT_TRUE(std::equal(c.in_grey_tail.rbegin(), c.in_grey_tail.rend(), log.grey.rbegin())) << c.speed;
    EXPECT_TRUE(log.black.front()) << c.speed;  // darkened by 64: black
  }
}

TEST_F(PaletteTest, EveryFadeUploadWaitsForARetraceAndThenTheFrameDelay) {
  Vopen(0);
  UploadLog log;
  machine.add_host(log);
  constexpr platform::Ticks R = platform::kRefreshTicks;
  const struct {
    i16 delay;
    platform::Ticks gap;
  } cases[] = {{30, 3 * R}, {0, R}, {15, 2 * R}};  // 30 ms is 2.1 refreshes, 15 ms 1.05
  for (const auto& c : cases) {
    tdel = c.delay;
    log.clear();
    const platform::Ticks start = clock.now();
    fade_out(1, 1);
    ASSERT_EQ(log.at.size(), 64u);
    // The next upload waits for the first retrace after the delay has run out. 30 ms ends shortly
    // after the second refresh, so the gap is three, and with no delay it is one.
    for (std::size_t i = 1; i < log.at.size(); ++i) ASSERT_EQ(log.at[i] - log.at[i - 1], c.gap) << c.delay;
    EXPECT_EQ(clock.now(),
              log.at.back() + c.delay * platform::kTicksPerMillisecond);  // paused after the last
    EXPECT_GT(log.at.front(), start);
  }
}

TEST_F(PaletteTest, FadesKeepTheTransitionAndDriftOncePerUpload) {
  Vopen(0);
  col_from[1] = kRed;
  col_to[1] = kBlue;
  max_pal = 3;
  hold_drift();
  const u8 ofs_before = strobe_ofs[2];
  const u8 dir = strobe_dir[2];
  fade_out(0, 1);
  EXPECT_EQ(strobe_cnt[2], 64);
  // Stepping back 64 entries equals stepping forward 254 - 64 = 190 on the ring, which keeps the
  // sum from going negative.
  EXPECT_EQ(strobe_ofs[2], (ofs_before + (dir ? 64 : 254 - 64)) % 254);
  // Sets the count back to 0, so that the 65 uploads of the fade-in are counted by themselves.
  hold_drift();
  fade_in(0, 1);
  EXPECT_EQ(strobe_cnt[2], 65);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(max_pal, 3);
  EXPECT_TRUE(same_colour(col_from[1], kRed));
  EXPECT_TRUE(same_colour(col_to[1], kBlue));
}

TEST_F(PaletteTest, AFadeShowsTheLayersOfItsStepAndTheWidthAtItsCall) {
  Vopen(0);
  col_from[1] = kRed;
  col_to[1] = kBlue;
  hold_drift();
  u8 ofs[4] = {strobe_ofs[0], strobe_ofs[1], strobe_ofs[2], strobe_ofs[3]};
  fade_out(0, 64);  // one undarkened upload of step 0: the start colours
  Palette want = expected_frame(0, 90, ofs);
  Palette got = dac();
  for (std::size_t n = 0; n < 256; ++n) ASSERT_TRUE(same_colour(got[n], want[n])) << n;

  // Changed between the two fades, so the fade-in must build its layers with the new width.
  w = 25;
  for (int k = 0; k < 4; ++k) ofs[k] = strobe_ofs[k];
  // The fade-in uploads twice, and the first merge moves the offsets once. The last picture
  // therefore uses offsets one entry on; adding 253 modulo 254 is a step back.
  const u8 ofs_last[4] = {
      lo8((ofs[0] + (strobe_dir[0] ? 1 : 253)) % 254), lo8((ofs[1] + (strobe_dir[1] ? 1 : 253)) % 254),
      lo8((ofs[2] + (strobe_dir[2] ? 1 : 253)) % 254), lo8((ofs[3] + (strobe_dir[3] ? 1 : 253)) % 254)};
  fade_in(200, 64);  // darkening 64, then 0
  want = expected_frame(200, 25, ofs_last);
  got = dac();
  for (std::size_t n = 0; n < 256; ++n) ASSERT_TRUE(same_colour(got[n], want[n])) << n;
}

// --- A long run ---------------------------------------------------------------------------------------

// Checks every upload of a run: entry 0 black, entry 255 grey outside fades, no byte above 63 sent,
// every drift offset within the ring and every drift limit 63..252.
struct RunWatch : platform::Host {
  // Set by the test around its fades, because entry 255 is darkened then and may differ from grey
  // 11.
  bool in_fade = false;
  long uploads = 0;
  long failures = 0;
  void palette_uploaded(const std::array<platform::Rgb6, 256>& /*dac*/) override {
    platform::Machine& m = platform::current();
    ++uploads;
    const auto& dac = m.vga().dac();
    bool ok = dac[0] == Rgb6{} && (in_fade || dac[255] == (Rgb6{11, 11, 11}));
    for (int k = 0; k < 4; ++k)
      ok = ok && strobe_ofs[k] <= 253 && strobe_del[k] >= 63 && strobe_del[k] <= 252;
    // Counts each failure but reports just the first five, so that a broken run does not flood the
    // output.
    if (!ok && failures++ < 5) ADD_FAILURE() << "upload " << uploads;
  }
};

TEST_F(PaletteTest, HundredThousandFramesStayInRange) {
  Vopen(0);
  machine.rng().source = nullptr;
  machine.rng().seed(31337);
  RunWatch watch;
  machine.add_host(watch);
  pal_rot(0);
  pal_rot(0);
  u8 step = 1;
  long fades = 0;
  for (long frame = 1; frame <= 100'000; ++frame) {
    if (frame % 1000 == 401) {  // a scene change, as the driver makes one
      watch.in_fade = true;
      fade_out(step, 1);
      // Gives widths 20..119. The widest band takes 2 * 119 = 238 entries and so still fits in a
      // layer.
      w = lo8(random(100) + 20);
      fade_in(step, 1);
      watch.in_fade = false;
      ++fades;
    }
    pal_rot(step);
    dos::delay(lo16u(tdel));
    step = lo8(step + 1);
    if (step > max_cnt) step = 0;
  }
  EXPECT_EQ(watch.failures, 0);
  // Two rotations before the loop, one per frame, and 64 + 65 = 129 per pair of fades at speed 1.
  // With 100 scene changes that makes 112902.
  EXPECT_EQ(watch.uploads, 2 + 100'000 + fades * 129);
  EXPECT_EQ(machine.vga().uploads(), static_cast<std::uint64_t>(watch.uploads));
  EXPECT_EQ(machine.vga().dac_wide_writes(), 0u);
}

TEST_F(PaletteTest, FramesAndFadesAllocateNothing) {
  Vopen(0);
  machine.rng().source = nullptr;
  pal_rot(0);
  pal_rot(0);
  // Read after the opening and the first two rotations, so that setup work is not counted.
  const std::uint64_t before = testing::allocations();
  u8 step = 1;
  for (int frame = 1; frame <= 10'000; ++frame) {
    if (frame % 2500 == 0) {
      fade_out(step, 1);
      fade_in(step, 1);
    }
    pal_rot(step);
    step = lo8(step + 1);
  }
  EXPECT_EQ(testing::allocations() - before, 0u);
}

TEST_F(PaletteTest, ResetRestoresTheStateOfProgramStart) {
  machine.rng().source = nullptr;
  Vopen(0);
  // 300 calls pass the largest drift limit of 252 and start a second transition at call 256, so
  // the drift and colour state have been in use before the reset.
  for (int i = 0; i < 300; ++i) pal_rot(lo8(i));
  reset_palette();
  for (int k = 0; k < 4; ++k) {
    // The OR is 0 only if the four fields are 0, so one comparison covers them.
    EXPECT_EQ(strobe_ofs[k] | strobe_cnt[k] | strobe_del[k] | strobe_dir[k], 0) << k;
    EXPECT_TRUE(same_colour(col_from[k], kBlack) && same_colour(col_to[k], kBlack)) << k;
  }
}

TEST(ColourTable, ElevenColoursWithBlackFirst) {
  // The order matters as well as the colours, since a random draw picks a colour by its index: 5
  // is cyan and 7 is blue in the scripted transitions above.
  const PAL want[11] = {{0, 0, 0, 0},   {63, 0, 0, 0},  {63, 32, 0, 0}, {63, 63, 0, 0},
                        {0, 63, 32, 0}, {0, 63, 63, 0}, {0, 32, 63, 0}, {0, 0, 63, 0},
                        {32, 0, 63, 0}, {63, 0, 63, 0}, {63, 0, 32, 0}};
  for (int i = 0; i < 11; ++i) {
    EXPECT_TRUE(same_colour(coltable[i], want[i]) && coltable[i].spare == 0) << i;
  }
}

}  // namespace
}  // namespace glimmora
