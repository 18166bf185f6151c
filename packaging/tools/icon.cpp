// Build tool: the program's icon at several sizes, cut from a scene that `glimmora --export-scene`
// wrote (a 320x200 PNG).
// Usage: glimmora-icon SCENE.png OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/glimmora.png for each SIZE
//
// The picture was shown 4:3 on a monitor of its time, so a square on the screen is 240 pixels wide
// and 200 high; that square, from the middle, is scaled to each size by averaging in linear light and
// given rounded corners.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kSceneWidth = 320;
constexpr int kSceneHeight = 200;
constexpr int kSquareWidth = kSceneHeight * 6 / 5;  // 240: pixels were 1.2 times taller than wide

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

struct Linear {
  std::vector<float> rgb;  // kSquareWidth x kSceneHeight, 3 channels
};

float to_linear(std::uint8_t v) {
  const float c = static_cast<float>(v) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t to_srgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  const float v = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

Linear read_square(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  }
  if (image.width != kSceneWidth || image.height != kSceneHeight) {
    png_image_free(&image);
    throw std::runtime_error(path + " is not a 320x200 scene");
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  }
  Linear square;
  square.rgb.reserve(kSquareWidth * kSceneHeight * 3);
  const int left = (kSceneWidth - kSquareWidth) / 2;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = left; x < left + kSquareWidth; ++x) {
      for (int c = 0; c < 3; ++c) square.rgb.push_back(to_linear(pixels[at((y * kSceneWidth + x) * 3 + c)]));
    }
  }
  return square;
}

// How much of the output interval [o, o+1) (in output pixels) falls on source pixel s, for a source
// of `from` pixels scaled to `to`.
float overlap(int o, int s, int from, int to) {
  const double scale = static_cast<double>(from) / to;
  const double lo = std::max<double>(o * scale, s);
  const double hi = std::min<double>((o + 1) * scale, s + 1);
  return hi > lo ? static_cast<float>((hi - lo) / scale) : 0.0f;
}

// The part of pixel (x, y) inside a square of `size` with corners rounded by `radius`, from 8x8 samples.
float coverage(int x, int y, int size, float radius) {
  int inside = 0;
  for (int sy = 0; sy < 8; ++sy) {
    for (int sx = 0; sx < 8; ++sx) {
      const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 8.0f;
      const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 8.0f;
      const float cx = std::clamp(px, radius, static_cast<float>(size) - radius);
      const float cy = std::clamp(py, radius, static_cast<float>(size) - radius);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
    }
  }
  return static_cast<float>(inside) / 64.0f;
}

// An RGBA icon of size x size: the square scaled into it, inside a margin, with rounded corners.
std::vector<std::uint8_t> make_icon(const Linear& square, int size) {
  const int margin = size / 16;
  const int inner = size - 2 * margin;
  const float radius = static_cast<float>(inner) * 0.18f;
  std::vector<std::uint8_t> rgba(at(size) * at(size) * 4, 0);
  for (int y = 0; y < inner; ++y) {
    for (int x = 0; x < inner; ++x) {
      std::array<float, 3> sum{};
      float weight = 0;
      const int sy0 = y * kSceneHeight / inner;
      const int sy1 = std::min(kSceneHeight, ((y + 1) * kSceneHeight + inner - 1) / inner);
      const int sx0 = x * kSquareWidth / inner;
      const int sx1 = std::min(kSquareWidth, ((x + 1) * kSquareWidth + inner - 1) / inner);
      for (int sy = sy0; sy < sy1; ++sy) {
        const float wy = overlap(y, sy, kSceneHeight, inner);
        for (int sx = sx0; sx < sx1; ++sx) {
          const float w = wy * overlap(x, sx, kSquareWidth, inner);
          for (int c = 0; c < 3; ++c) sum[at(c)] += w * square.rgb[at((sy * kSquareWidth + sx) * 3 + c)];
          weight += w;
        }
      }
      std::uint8_t* out = &rgba[at(((y + margin) * size + x + margin) * 4)];
      for (int c = 0; c < 3; ++c) out[c] = to_srgb(sum[at(c)] / weight);
      out[3] = static_cast<std::uint8_t>(std::lround(coverage(x, y, inner, radius) * 255.0f));
    }
  }
  return rgba;
}

void write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const std::filesystem::path temp = path.string() + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + temp.string() + ": " + std::strerror(errno));
  const bool ok = png_image_write_to_stdio(&image, f, 0, rgba.data(), 0, nullptr) != 0;
  if (std::fclose(f) != 0 || !ok) {
    std::filesystem::remove(temp);
    throw std::runtime_error("cannot write " + temp.string() + (ok ? "" : std::string(": ") + image.message));
  }
  std::filesystem::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SCENE.png OUTDIR SIZE...\n", argc > 0 ? argv[0] : "glimmora-icon");
    return 64;
  }
  try {
    const Linear square = read_square(argv[1]);
    for (int i = 3; i < argc; ++i) {
      char* end = nullptr;
      const long size = std::strtol(argv[i], &end, 10);
      if (*end != '\0' || size < 16 || size > 1024)
        throw std::runtime_error(std::string("bad size ") + argv[i]);
      const int n = static_cast<int>(size);
      const std::filesystem::path dir =
          std::filesystem::path(argv[2]) / (std::to_string(n) + "x" + std::to_string(n));
      std::filesystem::create_directories(dir);
      write_png(dir / "glimmora.png", make_icon(square, n), n);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glimmora-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
