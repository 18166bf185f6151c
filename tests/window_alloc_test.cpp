// A display hack runs for hours: once the window is up, a frame must not allocate memory, neither in
// our code nor in SDL's (X's own client library is outside this check).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "alloc_counter.h"
#include "hosts/window/display.h"
#include "hosts/window/window_host.h"
#include "platform/machine.h"
#include "window_reference.h"

namespace {
// SDL's allocations, counted while a check runs (ours are counted by the test program's operator new).
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

namespace glimmora::hosts::window {
namespace {

void* sdl_malloc(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
void* sdl_calloc(std::size_t n, std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(n, size);
}
void* sdl_realloc(void* p, std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
void sdl_free(void* p) {
  std::free(p);
}

TEST(WindowAllocations, NoneOnceTheWindowIsUp) {
  ASSERT_EQ(SDL_SetMemoryFunctions(sdl_malloc, sdl_calloc, sdl_realloc, sdl_free), 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  DisplayConfig config;
  config.fullscreen = false;
  // Small: the count does not depend on the size, and under ThreadSanitizer, which runs this too,
  // every pixel drawn is slow.
  config.width = 400;
  config.height = 300;
  Display display(config);
  ASSERT_EQ(display.start(), "");
  WindowHost host(display);
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  machine.add_host(host);
  machine.set_mode(0x13);
  const std::vector<std::uint8_t> pixels = testing::random_pixels(1);
  for (std::uint16_t a = 0; a < 64000; ++a) machine.write_memory(a, pixels[a]);

  auto frame = [&](int n) {
    machine.outp(0x3C8, 0);
    for (int i = 0; i < 768; ++i) machine.outp(0x3C9, static_cast<std::uint8_t>((i + n) & 63));
    machine.advance_to(clock.now() + platform::kRefreshTicks);
    machine.kbhit();
  };
  // Each frame is drawn before the next is handed over (frame n is picture n + 1), so that every
  // frame's work is done while it is counted.
  auto frames = [&](int first, int last) {
    for (int n = first; n < last; ++n) {
      frame(n);
      ASSERT_TRUE(display.wait_presented(static_cast<std::uint64_t>(n + 1), std::chrono::seconds(5))) << n;
    }
  };
  // Warming up: the window's surface, the scaler's tables, SDL's event queue.
  frames(0, 10);

  g_allocations = 0;
  g_counting = true;
  const std::uint64_t ours = testing::allocations();
  frames(10, 110);
  g_counting = false;
  EXPECT_EQ(testing::allocations() - ours, 0u) << "operator new during frames";
  EXPECT_EQ(g_allocations.load(), 0) << "SDL allocations during frames";
  EXPECT_GE(display.presented(), 100u);
  display.stop();
}

}  // namespace
}  // namespace glimmora::hosts::window
