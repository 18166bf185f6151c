/*
 * Writes a small GIF with the recorder's writer and reads it back with giflib to compare size,
 * colours, delays and pixels. gif_image_data compresses a picture once, and GifWriter then pairs
 * that data with a colour table and a delay for a frame. The finished stream goes from a temporary
 * file into a byte vector, from which giflib pulls it through read_memory. A second test checks
 * the error raised when the output cannot be written.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/options.h"
#include "hosts/recorder/gif.h"

namespace glimmora::hosts::recorder {
namespace {

struct Reader {
  const std::vector<std::uint8_t>* data;
  std::size_t at = 0;
};

// giflib's input callback hands out at most what is left: a request for 100 bytes with 30
// remaining copies 30 and returns 30. At the end it returns 0, which giflib takes as a read error.
int read_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(length), r->data->size() - r->at);
  std::memcpy(out, r->data->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

std::vector<std::uint8_t> read_all(std::FILE* f) {
  std::vector<std::uint8_t> bytes;
  std::rewind(f);
  // An int, since EOF must stay distinct from the byte 0xFF.
  int c = 0;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// Channels are masked to 6 bits. The shift moves red alone, enough to tell the tables apart: entry
// 70 with shift 5 is red 75 & 63 = 11, green 70 >> 2 = 17, blue 63 - 6 = 57.
std::array<platform::Rgb6, 256> ramp(int shift) {
  std::array<platform::Rgb6, 256> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i + shift) & 63),
                                        static_cast<std::uint8_t>((i >> 2) & 63),
                                        static_cast<std::uint8_t>(63 - (i & 63))};
  }
  return dac;
}

TEST(Gif, FramesShareTheCompressedPixelsUnderTheirOwnColourTables) {
  constexpr int kW = 37, kH = 11;  // odd sizes, so rows are not a power of two
  std::vector<std::uint8_t> a(kW * kH), b(kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    // 7 and 256 share no factor, so the first 256 of the 407 pixels already use every index once.
    // Picture b has one index per row instead, from 1 to 201, which gives the compressor long
    // runs.
    a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 % 256);
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i / kW) * 20 + 1);
  }
  const auto data_a = gif_image_data(a.data(), kW, kH);
  const auto data_b = gif_image_data(b.data(), kW, kH);
  EXPECT_EQ(data_a.front(), 8) << "8-bit codes";
  EXPECT_EQ(data_a.back(), 0) << "ends with the block terminator";

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  GifWriter writer(f, kW, kH, "test.gif");
  writer.frame(data_a, ramp(0), 4);
  writer.frame(data_a, ramp(5), 5);
  writer.frame(data_b, ramp(9), 2);
  writer.finish();
  EXPECT_EQ(writer.frames(), 3u);
  EXPECT_EQ(writer.total_delay_cs(), 11u);
  const auto bytes = read_all(f);
  std::fclose(f);

  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_memory, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, kW);
  EXPECT_EQ(gif->SHeight, kH);
  EXPECT_EQ(gif->SColorMap, nullptr) << "no global table";
  ASSERT_EQ(gif->ImageCount, 3);

  // Loops for ever: the application extension before the first frame.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  // The loop count sits in the block after the NETSCAPE one, so the search stops one short of the
  // end to keep i + 1 valid.
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = first.ExtensionBlocks[i];
    if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
        std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
      // Sub-block id 1, then a 16-bit little-endian count, where 0 means without end.
      loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
    }
  }
  EXPECT_TRUE(loops);

  const int delays[] = {4, 5, 2};
  const int shifts[] = {0, 5, 9};
  const std::vector<std::uint8_t>* pixels[] = {&a, &a, &b};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SavedImage& image = gif->SavedImages[i];
    EXPECT_EQ(image.ImageDesc.Width, kW);
    EXPECT_EQ(image.ImageDesc.Height, kH);
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    ASSERT_EQ(image.ImageDesc.ColorMap->ColorCount, 256);
    const auto dac = ramp(shifts[i]);
    for (int c = 0; c < 256; ++c) {
      const platform::Rgb8 expected = platform::expand6(dac[static_cast<std::size_t>(c)]);
      const GifColorType& got = image.ImageDesc.ColorMap->Colors[c];
      ASSERT_EQ(got.Red, expected.r) << c;
      ASSERT_EQ(got.Green, expected.g) << c;
      ASSERT_EQ(got.Blue, expected.b) << c;
    }
    GraphicsControlBlock gcb{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, delays[i]);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(std::memcmp(image.RasterBits, pixels[i]->data(), pixels[i]->size()), 0) << "pixels survive";
  }
  DGifCloseFile(gif, &error);
}

TEST(Gif, AFailedWriteIsAFailureNamingTheFile) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Without buffering, the header's write reaches the device at once; with it, the error could
  // stay hidden until a later flush, after the constructor had returned.
  std::setvbuf(full, nullptr, _IONBF, 0);
  try {
    GifWriter writer(full, 4, 4, "out.gif");
    FAIL() << "writing the header should have failed";
  } catch (const app::Failure& failure) {
    EXPECT_EQ(failure.exit_code(), app::kExitIo);
    EXPECT_NE(std::string(failure.what()).find("out.gif"), std::string::npos) << failure.what();
  }
  std::fclose(full);
}

}  // namespace
}  // namespace glimmora::hosts::recorder
