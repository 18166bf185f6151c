/*
 * Splits a PNG around its palette, so that pixels compressed once can be used again with other
 * palettes. png_parts() has the picture writer produce a whole file in memory and keeps the bytes
 * before and after the PLTE chunk; assemble_png() puts a new PLTE chunk between them. This works
 * because each PNG chunk carries its own length and CRC, so a new palette leaves the others valid.
 */
#include "hosts/recorder/png_splice.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "picture/image_io.h"
#include "system/failure.h"

namespace glimmora::hosts::recorder {

namespace {

constexpr std::size_t kSignature = 8;

std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

PngParts png_parts(const std::uint8_t* pixels, int width, int height) {
  // The writer writes to a FILE; a memory stream gives the bytes. The palette is a stand-in.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (!memory) throw system::Failure(system::kExitIo, "no memory for a PNG picture");
  const std::array<platform::Rgb8, 256> palette{};
  try {
    picture::write_indexed_png(memory, pixels, width, height, palette.data());
  } catch (...) {
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  // Closing flushes the stream and settles buffer and size, so neither is read before this.
  std::fclose(memory);
  const std::unique_ptr<char, decltype(&std::free)> owned(buffer, std::free);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);

  // Chunks: length, type, data, CRC. Find the palette.
  std::size_t at = kSignature;
  // The 12 bytes are a chunk's length, type and CRC, 4 each. A chunk that would run past the end
  // stops the search, which then ends in the throw below.
  while (at + 12 <= size) {
    const std::size_t length = get32(bytes + at);
    if (at + 12 + length > size) break;
    if (std::memcmp(bytes + at + 4, "PLTE", 4) == 0) {
      if (length != 768) break;
      PngParts parts;
      parts.head.assign(bytes, bytes + at);
      parts.tail.assign(bytes + at + 12 + length, bytes + size);
      return parts;
    }
    at += 12 + length;
  }
  throw std::runtime_error("PNG writer: no 256-colour palette in its output");
}

void assemble_png(const PngParts& parts, const std::array<platform::Rgb6, 256>& dac,
                  std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(parts.head.size() + 12 + 768 + parts.tail.size());
  out.insert(out.end(), parts.head.begin(), parts.head.end());
  put32(out, 768);
  const std::size_t type = out.size();
  out.insert(out.end(), {'P', 'L', 'T', 'E'});
  for (const platform::Rgb6& c6 : dac) {
    const platform::Rgb8 c = platform::expand6(c6);
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  // The CRC covers type and data but not the length: 4 + 768 bytes from `type`.
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + type, 4 + 768)));
  out.insert(out.end(), parts.tail.begin(), parts.tail.end());
}

}  // namespace glimmora::hosts::recorder
