#include "picture/image_io.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/failure.h"

namespace glimmora::picture {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// What the libpng callbacks share: the output and the first failure.
struct PngOutput {
  std::FILE* file = nullptr;
  int error = 0;           // errno of a failed write, 0 when libpng itself failed
  char message[160] = {};  // libpng's message
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(out->message, sizeof out->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void on_png_write(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, out->file) != length) {
    out->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_png_flush(png_structp png) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fflush(out->file) != 0) {
    out->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The part that libpng may leave by longjmp: no object with a destructor lives here.
bool write_png_rows(png_structp png, png_infop info, const std::uint8_t* pixels, png_uint_32 width,
                    png_uint_32 height, const png_color* palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * width);
  png_write_end(png, info);
  return true;
}

}  // namespace

void write_indexed_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
                       const platform::Rgb8* palette256) {
  if (width <= 0 || height <= 0) throw system::Failure(system::kExitSoftware, "PNG image without pixels");
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = png_color{palette256[i].r, palette256[i].g, palette256[i].b};

  PngOutput output;
  output.file = out;
  errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, on_png_error, on_png_warning);
  if (!png) throw system::Failure(system::kExitIo, "PNG writer could not start");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw system::Failure(system::kExitIo, "PNG writer could not start");
  }
  png_set_write_fn(png, &output, on_png_write, on_png_flush);
  const bool written = write_png_rows(png, info, pixels, static_cast<png_uint_32>(width),
                                      static_cast<png_uint_32>(height), palette);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    throw system::Failure(system::kExitIo, output.error != 0
                                               ? reason(output.error)
                                               : std::string("PNG encoding failed: ") + output.message);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    throw system::Failure(system::kExitIo, reason(errno != 0 ? errno : EIO));
  }
}

}  // namespace glimmora::picture
