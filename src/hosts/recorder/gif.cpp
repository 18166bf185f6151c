#include "hosts/recorder/gif.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "system/failure.h"

namespace glimmora::hosts::recorder {

namespace {

constexpr std::size_t kHeaderSize = 6;      // "GIF87a" or "GIF89a"
constexpr std::size_t kScreenDescSize = 7;  // logical screen descriptor
constexpr std::size_t kImageDescSize = 10;  // image separator and image descriptor
constexpr std::size_t kColourTableSize = 768;

int append_output(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

void put16(std::uint8_t* p, int value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> gif_image_data(const std::uint8_t* pixels, int width, int height) {
  // giflib writes a complete one-frame GIF into memory; the frame's compressed data is cut out of it.
  std::vector<std::uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, append_output, &error);
  if (!gif) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(error));
  const auto fail = [&](GifFileType* g) {
    const int code = g->Error;
    int ignored = 0;
    EGifCloseFile(g, &ignored);
    throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(code));
  };
  // A 256-entry table makes the codes 8 bits wide; its colours are not used.
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(256, nullptr),
                                                                   GifFreeMapObject);
  if (!map) fail(gif);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) fail(gif);
  if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) == GIF_ERROR) fail(gif);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::memcpy(line.data(), pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                line.size());
    if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) fail(gif);
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) {
    throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(error));
  }

  // Header, screen descriptor without a global table, image descriptor with a local table, the
  // image data, the trailer.
  const std::size_t begin = kHeaderSize + kScreenDescSize + kImageDescSize + kColourTableSize;
  if (file.size() < begin + 3 || file[kHeaderSize + kScreenDescSize] != 0x2C || file[begin] != 8 ||
      file.back() != 0x3B) {
    throw std::runtime_error("GIF encoder: unexpected layout of its output");
  }
  return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(begin), file.end() - 1);
}

GifWriter::GifWriter(std::FILE* out, int width, int height, std::string name)
    : out_(out), width_(width), height_(height), name_(std::move(name)) {
  std::uint8_t header[13 + 19] = {'G', 'I', 'F', '8', '9', 'a'};
  put16(header + 6, width);
  put16(header + 8, height);
  header[10] = 0x70;  // no global colour table; 8 bits of colour resolution
  header[11] = 0;     // background colour
  header[12] = 0;     // square pixels (no aspect given)
  // Application extension: loop for ever.
  const std::uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                 'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  std::memcpy(header + 13, loop, sizeof loop);
  put(header, sizeof header);
}

void GifWriter::frame(const std::vector<std::uint8_t>& image_data,
                      const std::array<platform::Rgb6, 256>& palette, int delay_cs) {
  std::uint8_t head[8 + kImageDescSize + kColourTableSize];
  // Graphic control extension: leave the frame in place, the delay, no transparency.
  head[0] = 0x21;
  head[1] = 0xF9;
  head[2] = 4;
  head[3] = 1 << 2;
  put16(head + 4, delay_cs);
  head[6] = 0;
  head[7] = 0;
  // Image descriptor: the whole screen, a local table of 256 colours.
  std::uint8_t* desc = head + 8;
  desc[0] = 0x2C;
  put16(desc + 1, 0);
  put16(desc + 3, 0);
  put16(desc + 5, width_);
  put16(desc + 7, height_);
  desc[9] = 0x87;
  std::uint8_t* table = desc + kImageDescSize;
  for (std::size_t i = 0; i < 256; ++i) {
    const platform::Rgb8 c = platform::expand6(palette[i]);
    table[3 * i] = c.r;
    table[3 * i + 1] = c.g;
    table[3 * i + 2] = c.b;
  }
  put(head, sizeof head);
  put(image_data.data(), image_data.size());
  ++frames_;
  total_delay_ += static_cast<std::uint64_t>(delay_cs);
}

void GifWriter::finish() {
  const std::uint8_t trailer = 0x3B;
  put(&trailer, 1);
  if (std::fflush(out_) != 0) {
    throw system::Failure(system::kExitIo, "cannot write " + name_ + ": " + std::strerror(errno));
  }
}

void GifWriter::put(const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, out_) != size) {
    throw system::Failure(system::kExitIo, "cannot write " + name_ + ": " + std::strerror(errno));
  }
}

}  // namespace glimmora::hosts::recorder
