// The mailbox between the program's thread and a drawing thread: one wake-up per batch of news, the
// newest picture wins, and a picture is never taken half-written.
#include "picture/picture_mailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace glimmora::picture {
namespace {

using Picture = PictureMailbox::Picture;

Picture filled(std::uint8_t index, std::uint8_t red) {
  Picture p;
  p.pixels.fill(index);
  for (auto& c : p.dac) c = platform::Rgb6{red, 0, 0};
  return p;
}

TEST(PictureMailbox, OneWakeUpPerBatchAndTheNewestWins) {
  PictureMailbox box;
  Picture current = filled(0, 0);
  EXPECT_FALSE(box.put(nullptr, nullptr)) << "nothing new wakes nobody";
  EXPECT_FALSE(box.take(current).any);

  const Picture a = filled(1, 10);
  const Picture b = filled(2, 20);
  EXPECT_TRUE(box.put(a.pixels.data(), nullptr)) << "the first news wakes the reader";
  EXPECT_FALSE(box.put(b.pixels.data(), &b.dac)) << "later news joins the wake-up already asked for";
  PictureMailbox::Taken taken = box.take(current);
  EXPECT_TRUE(taken.pixels);
  EXPECT_TRUE(taken.any);
  EXPECT_EQ(current.pixels, b.pixels);
  EXPECT_EQ(current.dac, b.dac);

  // Colours alone: the indexes stay as they were, and the next news wakes again.
  const Picture c = filled(3, 30);
  EXPECT_TRUE(box.put(nullptr, &c.dac));
  taken = box.take(current);
  EXPECT_FALSE(taken.pixels);
  EXPECT_TRUE(taken.any);
  EXPECT_EQ(current.pixels, b.pixels);
  EXPECT_EQ(current.dac, c.dac);
  EXPECT_FALSE(box.take(current).any) << "taken once";
}

// Picture n: every index n mod 256, every colour n spelt in its three 6-bit channels.
Picture numbered(int n) {
  Picture p;
  p.pixels.fill(static_cast<std::uint8_t>(n & 255));
  p.dac.fill(platform::Rgb6{static_cast<std::uint8_t>(n & 63), static_cast<std::uint8_t>((n >> 6) & 63),
                            static_cast<std::uint8_t>((n >> 12) & 63)});
  return p;
}

// The number of a picture taken whole, or -1 for one mixed from two.
int number_of(const Picture& p) {
  const platform::Rgb6 c = p.dac[0];
  const int n = c.r | (c.g << 6) | (c.b << 12);
  const bool whole =
      std::all_of(p.dac.begin(), p.dac.end(), [&](const platform::Rgb6& d) { return d == c; }) &&
      std::all_of(p.pixels.begin(), p.pixels.end(), [&](std::uint8_t v) { return v == (n & 255); });
  return whole ? n : -1;
}

TEST(PictureMailbox, PicturesFromAnotherThreadArriveWholeAndInOrder) {
  PictureMailbox box;
  constexpr int kPictures = 2000;
  std::atomic<int> wakes{0};
  std::atomic<bool> done{false};
  std::thread program([&] {
    for (int n = 1; n <= kPictures; ++n) {
      const Picture p = numbered(n);
      if (box.put(p.pixels.data(), &p.dac)) wakes.fetch_add(1);
    }
    done = true;
  });
  Picture current;
  std::vector<int> seen;
  for (;;) {
    const bool finished = done.load();
    const bool any = box.take(current).any;
    if (any) seen.push_back(number_of(current));
    if (finished && !any) break;
    std::this_thread::yield();
  }
  program.join();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), -1), 0) << "a picture was taken half-written";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()) &&
              std::adjacent_find(seen.begin(), seen.end()) == seen.end())
      << "pictures went back or came twice";
  EXPECT_EQ(seen.back(), kPictures) << "the last picture is the one left";
  EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace glimmora::picture
