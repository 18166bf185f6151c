// The window thread under a real (or Wine's) desktop: the window it makes, what it shows, the keys it
// hands to the program, full screen, and closing.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "hosts/gdi/display.h"
#include "hosts/gdi/monitors.h"

namespace glimmora::hosts::gdi {
namespace {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `limit` has passed.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A display made and shown, or a skipped test where the system has no desktop to show windows on.
std::unique_ptr<Display> open_display(DisplayConfig config, std::string& why) {
  auto display = std::make_unique<Display>(std::move(config));
  why = display->start();
  if (!why.empty()) return nullptr;
  display->set_showing(true);
  return display;
}

std::array<platform::Rgb6, 256> grey_palette() {
  std::array<platform::Rgb6, 256> pal{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i / 4);
    pal[static_cast<std::size_t>(i)] = platform::Rgb6{v, v, v};
  }
  return pal;
}

TEST(GdiDisplay, AWindowShowsThePictureAndHandsOverKeys) {
  std::atomic<int> closed{0};
  DisplayConfig config;
  config.fullscreen = false;
  config.scale_mode = picture::ScaleMode::Nearest;
  config.on_close = [&] { ++closed; };
  std::string why;
  const auto display = open_display(config, why);
  if (!display) GTEST_SKIP() << "no window here: " << why;
  HWND hwnd = display->window();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(display->fullscreen());

  // A window of 1280x960, or of the largest 4:3 size that fits the primary monitor's work area.
  RECT client{};
  GetClientRect(hwnd, &client);
  const std::vector<MonitorArea> monitors = list_monitors();
  ASSERT_FALSE(monitors.empty());
  const SIZE want = windowed_client_size(monitors[0].work, WS_OVERLAPPEDWINDOW, 0);
  EXPECT_EQ(client.right, want.cx);
  EXPECT_EQ(client.bottom, want.cy);
  EXPECT_EQ(want.cx * 3, want.cy * 4);

  // The picture: one index all over, index 200 a known grey.
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> pixels{};
  pixels.fill(200);
  const auto pal = grey_palette();
  ASSERT_TRUE(display->wants_frames());
  const std::uint64_t before = display->presented();
  display->publish(pixels.data(), &pal);
  ASSERT_TRUE(display->wait_presented(before + 1, 10s));
  const COLORREF grey = RGB(platform::expand6(50), platform::expand6(50), platform::expand6(50));
  HDC dc = GetDC(hwnd);
  EXPECT_TRUE(eventually([&] { return GetPixel(dc, want.cx / 2, want.cy / 2) == grey; }))
      << std::hex << GetPixel(dc, want.cx / 2, want.cy / 2);
  ReleaseDC(hwnd, dc);

  // Keys: named keys by their key press, characters by WM_CHAR, the pause key never. Sent (not posted),
  // so that each key press is followed by its character as the system's own key handling does.
  const auto key = [&](UINT message, WPARAM w, LPARAM l) { SendMessageW(hwnd, message, w, l); };
  key(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  key(WM_CHAR, 0x1B, 0x00010001);
  key(WM_CHAR, u'\u00e9', 0x00120001);
  key(WM_KEYDOWN, VK_SPACE, 0x00390001);
  key(WM_CHAR, u' ', 0x00390001);
  key(WM_KEYDOWN, VK_F1, 0x003B0001);
  key(WM_KEYDOWN, VK_RETURN, 0x001C0001);
  key(WM_CHAR, u'\r', 0x001C0001);
  std::vector<platform::KeyCodes> got;
  platform::KeyCodes keys[8];
  const int n = display->take_keys(keys, 8);
  got.assign(keys, keys + n);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], platform::KeyCodes::character(27));
  EXPECT_EQ(got[1], platform::KeyCodes::character(130));
  EXPECT_EQ(got[2], platform::KeyCodes::extended(59));
  EXPECT_EQ(got[3], platform::KeyCodes::character(13));

  // F11: full screen on the monitor, and back.
  PostMessageW(hwnd, WM_KEYDOWN, VK_F11, 0x00570001);
  ASSERT_TRUE(eventually([&] { return display->fullscreen(); }));
  RECT r{};
  ASSERT_TRUE(eventually([&] {
    GetWindowRect(hwnd, &r);
    return EqualRect(&r, &monitors[0].bounds) != FALSE;
  })) << r.left
      << "," << r.top << " " << r.right << "x" << r.bottom;
  // Resized by someone else, as a window manager under Wine does when its placement from the last
  // switch arrives late: the window covers its monitor again.
  SetWindowPos(hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(eventually([&] {
    GetWindowRect(hwnd, &r);
    return EqualRect(&r, &monitors[0].bounds) != FALSE;
  })) << r.left
      << "," << r.top << " " << r.right << "x" << r.bottom;
  PostMessageW(hwnd, WM_KEYDOWN, VK_F11, 0x00570001);
  ASSERT_TRUE(eventually([&] { return !display->fullscreen(); }));
  ASSERT_TRUE(eventually([&] {
    GetClientRect(hwnd, &client);
    return client.right == want.cx && client.bottom == want.cy;
  }));

  // Closing asks the run to end; the window stays until the run is over.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(eventually([&] { return closed.load() == 1; }));
  EXPECT_TRUE(IsWindow(hwnd));
  display->stop();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(GdiDisplay, NoMonitorOfThatNumber) {
  const int count = static_cast<int>(list_monitors().size());
  if (count == 0) GTEST_SKIP() << "no monitor here";
  DisplayConfig config;
  config.monitor = run::Monitor{.kind = run::Monitor::Kind::Number, .number = count};
  Display display(config);
  const std::string why = display.start();
  const std::string want = "there is no monitor " + std::to_string(count) + ": the display has " +
                           (count == 1 ? std::string("one, monitor 0")
                                       : std::to_string(count) + ", 0 to " + std::to_string(count - 1));
  EXPECT_EQ(why, want);
}

}  // namespace
}  // namespace glimmora::hosts::gdi
