#include "hosts/export/export.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "core/SCREEN.h"
#include "picture/image_io.h"
#include "scene_literal.h"

namespace glimmora {
namespace {

namespace fs = std::filesystem;

int export_scene(int scene, const std::string& file) {
  return hosts::scene_export::run({.scene = scene, .file = file});
}

constexpr int kW = 320;
constexpr int kH = 200;

std::vector<std::uint8_t> literal_picture(std::int16_t scene) {
  init_scene();  // the geometry the literal evaluation reads
  std::vector<std::uint8_t> p;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) p.push_back(literal::pixel(scene, x, y));
  }
  return p;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Everything in a folder: file name -> content ("<dir>" for folders, "<other>" for FIFOs and such).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = entry.is_directory()      ? "<dir>"
                                              : entry.is_regular_file() ? read_file(entry.path())
                                                                        : "<other>";
  }
  return files;
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glimmora-export-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(Export, PgmHoldsTheSceneRowByRowFromTheTop) {
  ASSERT_EQ(export_scene(8, at("scene.pgm")), 0);
  const std::string data = read_file(at("scene.pgm"));
  const std::string header = "P5\n320 200\n255\n";
  ASSERT_EQ(data.size(), header.size() + kW * kH);
  EXPECT_EQ(data.substr(0, header.size()), header);
  const std::vector<std::uint8_t> expected = literal_picture(8);
  const std::vector<std::uint8_t> written(data.begin() + static_cast<std::ptrdiff_t>(header.size()),
                                          data.end());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(snapshot(dir_).size(), 1u);  // no temporary file left over
}

// Reads an 8-bit palette PNG back: its pixels and palette, or false.
struct PngImage {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

bool read_rows(png_structp png, png_infop info, PngImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  image.colour_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE)
    image.palette.assign(palette, palette + entries);
  if (image.bit_depth != 8 || image.colour_type != PNG_COLOR_TYPE_PALETTE) return true;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (png_uint_32 y = 0; y < image.height; ++y) {
    png_read_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

bool read_png(const std::string& path, PngImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  const bool ok = read_rows(png, info, image);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

TEST_F(Export, PngIsIndexedWithTheSceneAsItsIndexesAndAColourfulPalette) {
  ASSERT_EQ(export_scene(22, at("scene.png")), 0);
  PngImage image;
  ASSERT_TRUE(read_png(at("scene.png"), image));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  ASSERT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(image.bit_depth, 8);
  EXPECT_EQ(image.pixels, literal_picture(22));

  ASSERT_EQ(image.palette.size(), 256u);
  const png_color black = image.palette[0];
  EXPECT_EQ(black.red + black.green + black.blue, 0);
  const png_color grey = image.palette[255];
  EXPECT_EQ(grey.red, grey.green);
  EXPECT_EQ(grey.green, grey.blue);
  EXPECT_GT(grey.red, 0);
  EXPECT_LT(grey.red, 255);
  std::set<std::array<int, 3>> colours;
  for (int i = 1; i <= 254; ++i) {
    const png_color c = image.palette[static_cast<std::size_t>(i)];
    colours.insert({c.red, c.green, c.blue});
    EXPECT_EQ(std::max({c.red, c.green, c.blue}), 255) << "entry " << i;  // full brightness
    EXPECT_EQ(std::min({c.red, c.green, c.blue}), 0) << "entry " << i;    // full saturation
  }
  EXPECT_EQ(colours.size(), 254u);
}

TEST_F(Export, ExtensionsAreReadWithoutRegardToCase) {
  ASSERT_EQ(export_scene(1, at("scene.PGM")), 0);
  EXPECT_EQ(read_file(at("scene.PGM")).substr(0, 3), "P5\n");
  ASSERT_EQ(export_scene(1, at("scene.Png")), 0);
  EXPECT_EQ(read_file(at("scene.Png")).substr(1, 3), "PNG");
}

TEST_F(Export, AnExistingFileIsReplacedWholeAndKeepsItsPermissions) {
  write_file(at("scene.pgm"), "an older picture");
  ASSERT_EQ(chmod(at("scene.pgm").c_str(), 0600), 0);
  ASSERT_EQ(export_scene(0, at("scene.pgm")), 0);
  EXPECT_EQ(read_file(at("scene.pgm")).size(), 15u + kW * kH);
  EXPECT_EQ(snapshot(dir_).size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(at("scene.pgm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Export, BadInputsFailWithOneMessageAndLeaveEverythingAsItWas) {
  write_file(at("keep.pgm"), "precious");
  write_file(at("keep.txt"), "notes");
  write_file(at("keep"), "no extension");
  fs::create_directory(at("folder.png"));
  ASSERT_EQ(mkfifo(at("pipe.png").c_str(), 0644), 0);
  struct Case {
    int scene;
    std::string file;  // inside the test folder; "" for none at all
    int exit_code;
    std::string in_message;
  };
  const Case cases[] = {
      {28, "keep.pgm", app::kExitUsage, "0 to 27"},
      {-1, "keep.pgm", app::kExitUsage, "0 to 27"},
      {1000, "new.png", app::kExitUsage, "0 to 27"},
      {3, "keep.txt", app::kExitUsage, ".pgm or .png"},
      {3, "keep", app::kExitUsage, ".pgm or .png"},
      {3, "", app::kExitUsage, "FILE"},
      {3, "missing/scene.pgm", app::kExitCantCreate, "No such file or directory"},
      {3, "folder.png", app::kExitCantCreate, "not a regular file"},
      {3, "pipe.png", app::kExitCantCreate, "not a regular file"},
  };
  const auto before = snapshot(dir_);
  for (const Case& c : cases) {
    const std::string file = c.file.empty() ? "" : at(c.file);
    try {
      export_scene(c.scene, file);
      ADD_FAILURE() << "scene " << c.scene << " to '" << c.file << "' did not fail";
    } catch (const app::Failure& failure) {
      EXPECT_EQ(failure.exit_code(), c.exit_code) << c.file;
      const std::string message = failure.what();
      EXPECT_NE(message.find(c.in_message), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    EXPECT_EQ(snapshot(dir_), before) << "after scene " << c.scene << " to '" << c.file << "'";
  }
}

// Files may grow to `limit` bytes within the scope; a write beyond it fails (EFBIG) instead of
// stopping the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(Export, AFailedWriteLeavesNoFileAndTheOldOneUntouched) {
  write_file(at("old.png"), "an older picture");
  const auto before = snapshot(dir_);
  for (const std::string name : {"new.pgm", "new.png", "old.png"}) {
    FileSizeLimit limit(1000);
    try {
      export_scene(12, at(name));
      ADD_FAILURE() << name << " was written beyond the size limit";
    } catch (const app::Failure& failure) {
      EXPECT_EQ(failure.exit_code(), app::kExitIo) << name;
      const std::string message = failure.what();
      EXPECT_NE(message.find(name), std::string::npos) << message;
      EXPECT_NE(message.find("too large"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(snapshot(dir_), before);
}

TEST(IndexedPng, AFullDeviceIsAnIoFailure) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  const std::vector<std::uint8_t> pixels(64 * 64, 7);
  const std::array<platform::Rgb8, 256> palette{};
  try {
    picture::write_indexed_png(full, pixels.data(), 64, 64, palette.data());
    ADD_FAILURE() << "writing to a full device succeeded";
  } catch (const app::Failure& failure) {
    EXPECT_EQ(failure.exit_code(), app::kExitIo);
    EXPECT_NE(std::string(failure.what()).find("No space"), std::string::npos) << failure.what();
  }
  std::fclose(full);
}

}  // namespace
}  // namespace glimmora
