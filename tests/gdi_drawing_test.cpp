// The GDI drawing, into a 32-bit bitmap in memory: where the picture goes, its colours, the black
// around it, and that a new palette or new pixels show.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/gdi/drawing.h"
#include "hosts/gdi/monitors.h"
#include "picture/layout.h"
#include "picture/scaler.h"

namespace glimmora::hosts::gdi {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;
using Palette = std::array<platform::Rgb6, 256>;
using Pixels = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

// A window's client area stand-in: a top-down 32-bit DIB section selected into a memory DC.
class Target {
 public:
  Target(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint32_t*>(bits);
  }
  ~Target() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  bool ok() const { return bits_ && dc_; }
  HDC dc() const { return dc_; }
  void fill(std::uint32_t colour) {
    GdiFlush();
    std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), colour);
  }
  // 0xRRGGBB
  std::uint32_t at(int x, int y) const {
    GdiFlush();
    return bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)] &
           0xFFFFFFu;
  }

 private:
  int width_;
  int height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

// 8x8 blocks of one index each, every block a different index from its neighbours; index 0 only in
// the first block.
Pixels blocks() {
  Pixels p{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      p[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>((x / 8 + y / 8 * 40) % 255 + 1);
    }
  }
  return p;
}

// Every colour different and none black: index i is (i, 63 - i / 4, i * 7) in 6 bits.
Palette palette(int shift = 0) {
  Palette pal{};
  for (int i = 0; i < 256; ++i) {
    const int j = (i + shift) % 256;
    pal[static_cast<std::size_t>(i)] =
        platform::Rgb6{static_cast<std::uint8_t>(j % 64), static_cast<std::uint8_t>(63 - j / 4),
                       static_cast<std::uint8_t>((j * 7) % 64 | 1)};
  }
  return pal;
}

std::uint32_t rgb(const platform::Rgb6& c) {
  const platform::Rgb8 e = platform::expand6(c);
  return static_cast<std::uint32_t>(e.r) << 16 | static_cast<std::uint32_t>(e.g) << 8 | e.b;
}

// Looks at the centre of every 8x8 block of the picture drawn at `r`: the colour of its index.
void expect_blocks(const Target& t, const picture::Rect& r, const Pixels& pixels, const Palette& pal,
                   const char* what) {
  int wrong = 0;
  for (int by = 0; by < kScreenHeight / 8; ++by) {
    for (int bx = 0; bx < kScreenWidth / 8; ++bx) {
      const int sx = bx * 8 + 4;
      const int sy = by * 8 + 4;
      const int x = r.x + (2 * sx * r.width + r.width) / (2 * kScreenWidth);
      const int y = r.y + (2 * sy * r.height + r.height) / (2 * kScreenHeight);
      const std::uint32_t want = rgb(pal[pixels[static_cast<std::size_t>(sy * kScreenWidth + sx)]]);
      if (t.at(x, y) != want && ++wrong <= 3) {
        ADD_FAILURE() << what << ": block " << bx << "," << by << " at " << x << "," << y << " is "
                      << std::hex << t.at(x, y) << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// Every pixel outside the pictures is `colour`.
void expect_around(const Target& t, int width, int height, const std::vector<picture::Rect>& pictures,
                   std::uint32_t colour, const char* what) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool inside = false;
      for (const picture::Rect& r : pictures) {
        inside = inside || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
      }
      if (!inside && t.at(x, y) != colour && ++wrong <= 3) {
        ADD_FAILURE() << what << ": " << x << "," << y << " is " << std::hex << t.at(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(GdiDrawing, PicturesGoIn4To3BoxesWithBlackAround) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::vector<RECT> areas;
    picture::ScaleMode mode;
    std::vector<picture::Rect> pictures;
  };
  const Case cases[] = {
      {"4:3 window, nearest", 640, 480, {}, picture::ScaleMode::Nearest, {{0, 0, 640, 480}}},
      {"wide window, sharp", 1000, 600, {}, picture::ScaleMode::Sharp, {{100, 0, 800, 600}}},
      {"tall window, smooth", 400, 500, {}, picture::ScaleMode::Smooth, {{0, 100, 400, 300}}},
      // A window over two monitors side by side, the second one wider: a picture on each.
      {"two monitors, nearest",
       1000,
       300,
       {{0, 0, 400, 300}, {400, 0, 1000, 300}},
       picture::ScaleMode::Nearest,
       {{0, 0, 400, 300}, {500, 0, 400, 300}}},
      {"two monitors, sharp",
       1000,
       300,
       {{0, 0, 400, 300}, {400, 0, 1000, 300}},
       picture::ScaleMode::Sharp,
       {{0, 0, 400, 300}, {500, 0, 400, 300}}},
  };
  const Pixels pixels = blocks();
  const Palette pal = palette();
  for (const Case& c : cases) {
    Target t(c.width, c.height);
    ASSERT_TRUE(t.ok());
    t.fill(0xFFFFFF);
    Drawing d(c.mode);
    d.set_areas(c.areas);
    d.set_picture(pixels.data(), true, pal);
    ASSERT_TRUE(d.draw(t.dc(), c.width, c.height, true)) << c.name;
    ASSERT_EQ(d.areas(c.width, c.height), c.pictures.size()) << c.name;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      EXPECT_EQ(d.picture(i, c.width, c.height), c.pictures[i]) << c.name << " picture " << i;
      expect_blocks(t, c.pictures[i], pixels, pal, c.name);
    }
    expect_around(t, c.width, c.height, c.pictures, 0x000000, c.name);
  }
}

// Sharp and smooth show exactly what the program's scaler makes, as on every other system.
TEST(GdiDrawing, SharpAndSmoothAreTheScalersPixels) {
  const Pixels pixels = blocks();
  const Palette pal = palette();
  picture::Lut lut{};
  picture::build_lut(pal, picture::PixelLayout{}, lut);
  for (const picture::ScaleMode mode : {picture::ScaleMode::Sharp, picture::ScaleMode::Smooth}) {
    constexpr int kW = 1024;
    constexpr int kH = 768;
    Target t(kW, kH);
    Drawing d(mode);
    d.set_picture(pixels.data(), true, pal);
    ASSERT_TRUE(d.draw(t.dc(), kW, kH, true));
    picture::Scaler scaler;
    scaler.set_geometry(kW, kH, mode);
    scaler.set_pixels(pixels.data());
    std::vector<std::uint32_t> want(static_cast<std::size_t>(kW) * kH);
    scaler.render(lut, want.data(), kW);
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (t.at(x, y) != (want[static_cast<std::size_t>(y * kW + x)] & 0xFFFFFFu)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << (mode == picture::ScaleMode::Sharp ? "sharp" : "smooth");
  }
}

TEST(GdiDrawing, NewColoursAndNewPixelsShow) {
  for (const picture::ScaleMode mode : {picture::ScaleMode::Nearest, picture::ScaleMode::Sharp}) {
    constexpr int kW = 640;
    constexpr int kH = 480;
    const picture::Rect all{0, 0, kW, kH};
    Target t(kW, kH);
    Drawing d(mode);
    Pixels pixels = blocks();
    d.set_picture(pixels.data(), true, palette());
    ASSERT_TRUE(d.draw(t.dc(), kW, kH, true));

    // Only the palette changes (the pixels passed are not even looked at).
    const Pixels garbage{};
    d.set_picture(garbage.data(), false, palette(37));
    ASSERT_TRUE(d.draw(t.dc(), kW, kH, false));
    expect_blocks(t, all, pixels, palette(37), "palette cycled");

    // New pixels with the same palette.
    std::reverse(pixels.begin(), pixels.end());
    d.set_picture(pixels.data(), true, palette(37));
    ASSERT_TRUE(d.draw(t.dc(), kW, kH, false));
    expect_blocks(t, all, pixels, palette(37), "new pixels");
  }
}

TEST(GdiDrawing, OnlyAWholeDrawPaintsAroundThePicture) {
  constexpr int kW = 800;
  constexpr int kH = 400;
  const std::vector<picture::Rect> box{{133, 0, 533, 400}};
  Target t(kW, kH);
  Drawing d(picture::ScaleMode::Nearest);
  // Before the first picture: black everywhere.
  t.fill(0xFFFFFF);
  ASSERT_TRUE(d.draw(t.dc(), kW, kH, false));
  expect_around(t, kW, kH, {}, 0x000000, "before a picture");

  const Pixels pixels = blocks();
  d.set_picture(pixels.data(), true, palette());
  t.fill(0xFFFFFF);
  ASSERT_TRUE(d.draw(t.dc(), kW, kH, false));
  expect_around(t, kW, kH, box, 0xFFFFFF, "picture only");
  expect_blocks(t, box[0], pixels, palette(), "picture only");
  ASSERT_TRUE(d.draw(t.dc(), kW, kH, true));
  expect_around(t, kW, kH, box, 0x000000, "whole");
}

std::vector<long> edges(const std::vector<RECT>& rects) {
  std::vector<long> out;
  for (const RECT& r : rects) out.insert(out.end(), {r.left, r.top, r.right, r.bottom});
  return out;
}

TEST(GdiDrawing, AreasOfMonitorsInAWindow) {
  const std::vector<MonitorArea> monitors = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
      {{-1280, 56, 0, 1080}, {-1280, 56, 0, 1080}, false},
      {{1920, 0, 2944, 768}, {1920, 0, 2944, 768}, false},
  };
  // The virtual screen: every monitor, the window's origin at the left-most one.
  EXPECT_EQ(edges(areas_in(RECT{-1280, 0, 2944, 1080}, monitors)),
            (std::vector<long>{1280, 0, 3200, 1080, 0, 56, 1280, 1080, 3200, 0, 4224, 768}));
  // A window on the primary monitor only.
  EXPECT_EQ(edges(areas_in(RECT{100, 100, 900, 700}, monitors)), (std::vector<long>{0, 0, 800, 600}));
}

}  // namespace
}  // namespace glimmora::hosts::gdi
