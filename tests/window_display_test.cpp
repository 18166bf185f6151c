// The window on SDL's offscreen video driver: what it shows, pixel for pixel, what it hands to the
// program, and when it does work at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "hosts/window/display.h"
#include "hosts/window/hints.h"
#include "hosts/window/window_host.h"
#include "picture/layout.h"
#include "platform/machine.h"
#include "window_reference.h"

namespace glimmora::hosts::window {
namespace {

using namespace std::chrono_literals;
using platform::kScreenHeight;
using platform::kScreenWidth;

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("SDL_VIDEODRIVER", "offscreen"); }

  std::unique_ptr<Display> start(int width, int height, picture::ScaleMode mode = picture::ScaleMode::Sharp) {
    DisplayConfig config;
    config.fullscreen = false;
    config.width = width;
    config.height = height;
    config.scale_mode = mode;
    config.on_close = [this] { ++closes_; };
    auto display = std::make_unique<Display>(config);
    const std::string why = display->start();
    EXPECT_EQ(why, "");
    return why.empty() ? std::move(display) : nullptr;
  }

  // What the window must show for this picture: black, and the scaled picture in its 4:3 place.
  static std::vector<std::uint32_t> expected_window(int w, int h, const std::uint8_t* pixels,
                                                    const std::array<platform::Rgb6, 256>& dac,
                                                    picture::ScaleMode mode) {
    std::array<std::uint32_t, 256> lut{};
    for (std::size_t i = 0; i < 256; ++i) {
      const platform::Rgb8 c = platform::expand6(dac[i]);
      lut[i] = static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }
    const picture::Rect r = picture::fit_4_3(w, h);
    const std::vector<std::uint32_t> picture = testing::reference_scale(pixels, lut, r.width, r.height, mode);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        out[static_cast<std::size_t>(y + r.y) * static_cast<std::size_t>(w) +
            static_cast<std::size_t>(x + r.x)] =
            picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) +
                    static_cast<std::size_t>(x)];
      }
    }
    return out;
  }

  static std::size_t differences(const Snapshot& s, const std::vector<std::uint32_t>& expected) {
    if (s.pixels.size() != expected.size()) return expected.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) n += s.pixels[i] != expected[i];
    return n;
  }

  Environment env_;
  std::atomic<int> closes_{0};
};

// The whole window, pixel for pixel: bars on the long sides, the picture scaled in its 4:3 place.
TEST_F(WindowDisplay, ShowsThePictureScaledAndCentredOnBlack) {
  struct Case {
    int w, h;
    picture::ScaleMode mode;
    picture::Rect picture;
  };
  const Case cases[] = {
      {1000, 600, picture::ScaleMode::Sharp, {100, 0, 800, 600}},   // wide: bars left and right
      {640, 700, picture::ScaleMode::Smooth, {0, 110, 640, 480}},   // tall: bars above and below
      {1280, 960, picture::ScaleMode::Nearest, {0, 0, 1280, 960}},  // exactly 4:3
  };
  const std::vector<std::uint8_t> pixels = testing::random_pixels(3);
  const std::array<platform::Rgb6, 256> dac = testing::random_dac(4);
  for (const Case& c : cases) {
    auto display = start(c.w, c.h, c.mode);
    ASSERT_TRUE(display);
    display->show();
    display->publish(pixels.data(), &dac);
    ASSERT_TRUE(display->wait_presented(1, 5s));
    EXPECT_EQ(display->picture(), c.picture);
    const Snapshot s = display->snapshot();
    ASSERT_EQ(s.width, c.w);
    ASSERT_EQ(s.height, c.h);
    EXPECT_EQ(differences(s, expected_window(c.w, c.h, pixels.data(), dac, c.mode)), 0u) << c.w << "x" << c.h;
    display->stop();
  }
}

// The key hints are drawn over the picture in the window only: the picture handed over stays as it
// was, the window differs from the plain picture only in the hints' box, and they fade out alone.
TEST_F(WindowDisplay, HintsShowOverThePictureOnlyAndFadeOut) {
  DisplayConfig config;
  config.fullscreen = false;
  config.width = 640;
  config.height = 480;
  config.hints = true;
  Display display(config);
  ASSERT_EQ(display.start(), "");
  const std::vector<std::uint8_t> pixels = testing::random_pixels(5);
  const std::vector<std::uint8_t> before = pixels;
  const std::array<platform::Rgb6, 256> dac = testing::random_dac(6);
  display.show();
  display.publish(pixels.data(), &dac);
  ASSERT_TRUE(display.wait_presented(1, 5s));
  const std::vector<std::uint32_t> plain =
      expected_window(640, 480, pixels.data(), dac, picture::ScaleMode::Sharp);
  const picture::Rect box = hint_place(display.picture(), render_hints(display.picture().width, 256));
  const Snapshot s = display.snapshot();
  ASSERT_EQ(s.pixels.size(), plain.size());
  std::size_t inside = 0, outside = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 640 + x);
      const bool in = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
      (in ? inside : outside) += s.pixels[i] != plain[i];
    }
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(inside, static_cast<std::size_t>(box.width * box.height / 2));
  EXPECT_EQ(pixels, before);
  // Gone after the fade, with no new picture handed over.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHintHoldMs + kHintFadeMs) + 20s;
  std::size_t left = plain.size();
  while (std::chrono::steady_clock::now() < deadline) {
    left = differences(display.snapshot(), plain);
    if (left == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(left, 0u);
  display.stop();
}

// Not full screen, the window starts at 1280x960, or at the largest 4:3 size that fits the screen (the
// offscreen driver's screen is 1024x768).
TEST_F(WindowDisplay, WindowStartsAtTheLargest43SizeThatFits) {
  DisplayConfig config;
  config.fullscreen = false;
  Display display(config);
  ASSERT_EQ(display.start(), "");
  display.show();
  const std::vector<std::uint8_t> pixels = testing::random_pixels(1);
  const std::array<platform::Rgb6, 256> dac = testing::random_dac(1);
  display.publish(pixels.data(), &dac);
  ASSERT_TRUE(display.wait_presented(1, 5s));
  const Snapshot s = display.snapshot();
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.height, 768);
  EXPECT_FALSE(display.fullscreen());
}

// The monitors as the display has them (the offscreen driver has one, monitor 0): a window on each for
// all of them, a refusal that lists them for one that is not there.
TEST_F(WindowDisplay, MonitorsAreThoseTheDisplayHas) {
  struct Case {
    Monitor monitor;
    std::string why;
    int windows;
  };
  const Case cases[] = {
      {{Monitor::Kind::Primary, 0}, "", 1},
      {{Monitor::Kind::Number, 0}, "", 1},
      {{Monitor::Kind::All, 0}, "", 1},
      {{Monitor::Kind::Number, 1}, "there is no monitor 1: the display has one, monitor 0", 0},
  };
  for (const Case& c : cases) {
    DisplayConfig config;
    config.monitor = c.monitor;
    Display display(config);
    EXPECT_EQ(display.start(), c.why);
    if (c.why.empty()) {
      EXPECT_EQ(display.windows(), c.windows);
      display.show();
      const std::vector<std::uint8_t> pixels = testing::random_pixels(2);
      const std::array<platform::Rgb6, 256> dac = testing::random_dac(2);
      display.publish(pixels.data(), &dac);
      ASSERT_TRUE(display.wait_presented(1, 5s));
      EXPECT_TRUE(display.fullscreen());
      EXPECT_EQ(display.picture(), (picture::Rect{0, 0, 1024, 768}));  // full screen on the driver's 1024x768
    }
  }
}

// Drives a virtual PC as the program would, with the window as its host.
class WindowHostOnMachine : public WindowDisplay {
 protected:
  void SetUp() override {
    WindowDisplay::SetUp();
    display_ = start(800, 600);
    ASSERT_TRUE(display_);
    host_ = std::make_unique<WindowHost>(*display_);
    machine_.add_host(*host_);
  }
  void TearDown() override {
    if (display_) display_->stop();
  }

  // Mode X as the program sets it: unchained planes, byte addressing.
  void open_mode_x() {
    machine_.set_mode(0x13);
    machine_.outp(0x3C4, 0x04);
    machine_.outp(0x3C5, 0x06);
    machine_.outp(0x3D4, 0x17);
    machine_.outp(0x3D5, 0xE3);
    machine_.outp(0x3D4, 0x14);
    machine_.outp(0x3D5, 0x00);
  }
  void put_pixel(int x, int y, std::uint8_t v, std::uint16_t page_start = 0) {
    machine_.outp(0x3C4, 0x02);
    machine_.outp(0x3C5, static_cast<std::uint8_t>(1 << (x & 3)));
    machine_.write_memory(static_cast<std::uint16_t>(page_start + y * 80 + x / 4), v);
  }
  void put_picture(const std::vector<std::uint8_t>& pixels) {
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x)
        put_pixel(x, y, pixels[static_cast<std::size_t>(y * kScreenWidth + x)]);
    }
  }
  void upload(const std::array<platform::Rgb6, 256>& dac) {
    machine_.outp(0x3C8, 0);
    for (const auto& c : dac) {
      machine_.outp(0x3C9, c.r);
      machine_.outp(0x3C9, c.g);
      machine_.outp(0x3C9, c.b);
    }
  }
  void set_start(std::uint16_t start) {
    machine_.outp(0x3D4, 0x0C);
    machine_.outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
    machine_.outp(0x3D4, 0x0D);
    machine_.outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  }
  // Lets one display refresh go by: the retrace hands the screen to the host.
  void refresh() { machine_.advance_to(machine_.clock().now() + platform::kRefreshTicks); }

  platform::VirtualClock clock_;
  platform::Machine machine_{clock_};
  std::unique_ptr<Display> display_;
  std::unique_ptr<WindowHost> host_;
};

TEST_F(WindowHostOnMachine, ShowsWhatTheVgaScansOutAndOnlyWhenItChanges) {
  open_mode_x();
  const std::vector<std::uint8_t> pixels = testing::random_pixels(5);
  const std::array<platform::Rgb6, 256> dac = testing::random_dac(6);
  put_picture(pixels);
  upload(dac);
  refresh();
  ASSERT_TRUE(display_->wait_presented(1, 5s));
  EXPECT_EQ(host_->published(), 1u);
  EXPECT_EQ(differences(display_->snapshot(),
                        expected_window(800, 600, pixels.data(), dac, picture::ScaleMode::Sharp)),
            0u);

  // Nothing changed: nothing is handed over or drawn.
  const std::uint64_t presented = display_->presented();
  for (int i = 0; i < 5; ++i) refresh();
  EXPECT_EQ(host_->published(), 1u);
  // Drawing into the hidden page changes video memory but not the picture.
  put_pixel(10, 10, 77, 16000);
  refresh();
  EXPECT_EQ(host_->published(), 1u);
  EXPECT_EQ(display_->presented(), presented);

  // A new palette alone is a new picture.
  const std::array<platform::Rgb6, 256> dac2 = testing::random_dac(7);
  upload(dac2);
  refresh();
  EXPECT_EQ(host_->published(), 2u);
  ASSERT_TRUE(display_->wait_presented(presented + 1, 5s));
  EXPECT_EQ(differences(display_->snapshot(),
                        expected_window(800, 600, pixels.data(), dac2, picture::ScaleMode::Sharp)),
            0u);

  // Showing the other page: the picture follows the start address.
  std::vector<std::uint8_t> page1(pixels.size(), 0);
  page1[static_cast<std::size_t>(10 * kScreenWidth + 10)] = 77;
  set_start(16000);
  refresh();
  EXPECT_EQ(host_->published(), 3u);
  ASSERT_TRUE(display_->wait_presented(presented + 2, 5s));
  EXPECT_EQ(differences(display_->snapshot(),
                        expected_window(800, 600, page1.data(), dac2, picture::ScaleMode::Sharp)),
            0u);
}

TEST_F(WindowHostOnMachine, NoWorkWhileMinimisedOrInTextMode) {
  open_mode_x();
  put_picture(testing::random_pixels(8));
  upload(testing::random_dac(9));
  refresh();
  ASSERT_TRUE(display_->wait_presented(1, 5s));

  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = display_->window_id();
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  SDL_PushEvent(&e);
  (void)display_->fullscreen();  // a round trip: the event has been handled
  EXPECT_FALSE(display_->wants_frames());
  upload(testing::random_dac(10));
  refresh();
  EXPECT_EQ(host_->published(), 1u);

  // Restored: the whole picture goes over again, the palette that came meanwhile included.
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
  (void)display_->fullscreen();
  EXPECT_TRUE(display_->wants_frames());
  refresh();
  EXPECT_EQ(host_->published(), 2u);
  ASSERT_TRUE(display_->wait_presented(2, 5s));

  // Back in text mode the window is gone and nothing is handed over.
  machine_.set_mode(0x03);
  EXPECT_FALSE(display_->wants_frames());
  refresh();
  EXPECT_EQ(host_->published(), 2u);
}

TEST_F(WindowHostOnMachine, KeysReachTheKeyboardAsTheConsoleReadsThem) {
  open_mode_x();
  auto key = [](SDL_Keycode sym, SDL_Scancode sc, std::uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  auto text = [](const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    SDL_PushEvent(&e);
  };
  EXPECT_FALSE(display_->fullscreen());
  key(SDLK_1, SDL_SCANCODE_1, KMOD_NONE);  // a character key: its code comes with the text
  text("1");
  key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
  key(SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE);
  key(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE);  // the window's own: full screen
  key(SDLK_x, SDL_SCANCODE_X, KMOD_LALT);      // Alt+X, with the text X sends along
  text("x");
  key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // the window's own: back
  text("\xC3\xA9");
  EXPECT_FALSE(display_->fullscreen());  // a round trip: all of the above has been handled

  // Nothing reaches the program until it looks for keys.
  EXPECT_FALSE(machine_.keyboard().has_key());
  EXPECT_TRUE(machine_.kbhit());
  std::vector<int> codes;
  while (machine_.keyboard().has_key()) codes.push_back(machine_.keyboard().read());
  EXPECT_EQ(codes, (std::vector<int>{49, 27, 0, 59, 0, 45, 130}));
}

TEST_F(WindowHostOnMachine, FullScreenTogglesBothWaysAndKeepsThePictureIn43) {
  open_mode_x();
  put_picture(testing::random_pixels(11));
  upload(testing::random_dac(12));
  refresh();
  ASSERT_TRUE(display_->wait_presented(1, 5s));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_F11;
  e.key.keysym.scancode = SDL_SCANCODE_F11;
  SDL_PushEvent(&e);
  EXPECT_TRUE(display_->fullscreen());
  // Full screen on the offscreen driver's 1024x768 display: exactly 4:3 again.
  const Snapshot s = display_->snapshot();
  EXPECT_EQ(display_->picture(), picture::fit_4_3(s.width, s.height));
  SDL_PushEvent(&e);
  EXPECT_FALSE(display_->fullscreen());
  EXPECT_EQ(display_->picture(), (picture::Rect{0, 0, 800, 600}));
}

TEST_F(WindowHostOnMachine, ClosingTheWindowAsksTheRunToEnd) {
  open_mode_x();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = display_->window_id();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  // The display thread takes the event in its own time: wait for it, with a bound.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (closes_.load() < 1 && std::chrono::steady_clock::now() < deadline) {
    (void)display_->fullscreen();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(closes_.load(), 1);
}

TEST_F(WindowDisplay, NoDisplayIsSaidPlainly) {
  env_.set("SDL_VIDEODRIVER", nullptr);
  env_.set("DISPLAY", nullptr);
  env_.set("WAYLAND_DISPLAY", nullptr);
  const std::string why = check_display();
  EXPECT_NE(why.find("DISPLAY"), std::string::npos) << why;

  DisplayConfig config;
  Display display(config);
  EXPECT_EQ(display.start(), why);  // and nothing is left running

  // A display that is named but not there.
  env_.set("DISPLAY", ":9999");
  const std::string unreachable = check_display();
  EXPECT_NE(unreachable.find(":9999"), std::string::npos) << unreachable;

  // A driver asked for by name is taken as it is.
  env_.set("SDL_VIDEODRIVER", "offscreen");
  EXPECT_EQ(check_display(), "");
}

}  // namespace
}  // namespace glimmora::hosts::window
