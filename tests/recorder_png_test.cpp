/*
 * Checks that a PNG can be put together from pixels compressed once and a palette supplied later.
 * png_parts does the compression, assemble_png joins its result with a palette into a file, and
 * libpng decodes that file to RGB for comparison. The second test damages a palette byte and
 * expects the decoder to refuse the file.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "hosts/recorder/png_splice.h"

namespace glimmora::hosts::recorder {
namespace {

// Decodes a PNG to 8-bit RGB with libpng.
std::vector<std::uint8_t> decode_rgb(const std::vector<std::uint8_t>& file, int& width, int& height) {
  // libpng's simplified API wants the struct zeroed and the version set before the first call. An
  // empty result stands for failure, and width and height are then left untouched.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

std::array<platform::Rgb6, 256> palette(int seed) {
  std::array<platform::Rgb6, 256> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 7 + seed) & 63),
                                        static_cast<std::uint8_t>((i * 3 + 2 * seed) & 63),
                                        static_cast<std::uint8_t>((i + 5 * seed) & 63)};
  }
  return dac;
}

TEST(PngSplice, OneCompressionServesEveryPalette) {
  constexpr int kW = 53, kH = 17;
  std::vector<std::uint8_t> pixels(kW * kH);
  // 13 is odd, so the 901 pixels run through all 256 indices and a wrong palette entry shows up.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 % 256);
  const PngParts parts = png_parts(pixels.data(), kW, kH);
  for (int seed : {0, 9, 40}) {
    SCOPED_TRACE(seed);
    const auto dac = palette(seed);
    std::vector<std::uint8_t> file;
    assemble_png(parts, dac, file);
    int w = 0, h = 0;
    const auto rgb = decode_rgb(file, w, h);  // libpng checks every chunk's CRC
    ASSERT_FALSE(rgb.empty()) << "libpng rejects the file";
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const platform::Rgb8 c = platform::expand6(dac[pixels[i]]);
      ASSERT_EQ(rgb[3 * i], c.r) << i;
      ASSERT_EQ(rgb[3 * i + 1], c.g) << i;
      ASSERT_EQ(rgb[3 * i + 2], c.b) << i;
    }
  }
}

TEST(PngSplice, AFlippedByteInThePaletteIsCaught) {
  // The palette chunk's checksum is computed anew: a decoder notices a change after assembly.
  std::vector<std::uint8_t> pixels(16 * 16, 3);
  std::vector<std::uint8_t> file;
  assemble_png(png_parts(pixels.data(), 16, 16), palette(1), file);
  int w = 0, h = 0;
  ASSERT_FALSE(decode_rgb(file, w, h).empty());
  // 25 is IHDR's 4 length, 4 type, 13 data and 4 CRC bytes; 9 skips three entries of 3 bytes, so
  // the byte hit is colour 3's red. The stored CRC no longer matches.
  file[8 + 25 + 8 + 9] ^= 0x04;  // a byte of colour 3 in PLTE (after signature, IHDR, chunk head)
  EXPECT_TRUE(decode_rgb(file, w, h).empty());
}

}  // namespace
}  // namespace glimmora::hosts::recorder
