// The screensaver's settings in the registry (the Windows build, run under Wine by the tests): what is
// written is read back, and whatever else a key may hold (another type, a size that does not fit, a
// value out of range) gives the default for that value alone, never a failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "screensaver/registry.h"

namespace glimmora::screensaver {
namespace {

using picture::ScaleMode;

// A key of the test's own, removed afterwards: the user's settings are never touched.
class RegistryKey {
 public:
  RegistryKey() : path_(L"Software\\GlimmoraTests\\" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  ~RegistryKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\GlimmoraTests");  // when no other test uses it
  }
  const wchar_t* path() const { return path_.c_str(); }

  // Stores raw bytes of any type under `name`.
  void put(const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes) const {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

 private:
  std::wstring path_;
};

std::vector<BYTE> dword(std::uint32_t n) {
  return {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
          static_cast<BYTE>(n >> 24)};
}
// UTF-16 text, with its terminator unless told otherwise.
std::vector<BYTE> wide(const std::wstring& text, bool terminated = true) {
  std::vector<BYTE> bytes;
  for (const wchar_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

struct Raw {
  DWORD type;
  std::vector<BYTE> bytes;
};

struct BadValueCase {
  std::string name;
  const wchar_t* value;
  Raw raw;
};

class ScrRegistryBadValue : public ::testing::TestWithParam<BadValueCase> {};

// Good values of the other two settings are stored beside the bad one, and must survive it.
TEST_P(ScrRegistryBadValue, GivesTheDefaultForThatValueAlone) {
  const BadValueCase& c = GetParam();
  const RegistryKey key;
  const Settings good{777, 12, ScaleMode::Nearest};
  ASSERT_EQ(write_settings(good, HKEY_CURRENT_USER, key.path()), "");
  key.put(c.value, c.raw.type, c.raw.bytes);

  Settings expected = good;
  const Settings defaults;
  if (std::wstring(c.value) == kSceneFramesValue) expected.scene_frames = defaults.scene_frames;
  if (std::wstring(c.value) == kFrameWaitValue) expected.frame_wait = defaults.frame_wait;
  if (std::wstring(c.value) == kScaleModeValue) expected.scale_mode = defaults.scale_mode;
  EXPECT_EQ(read_settings(HKEY_CURRENT_USER, key.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scr, ScrRegistryBadValue,
    ::testing::Values(
        BadValueCase{"SceneFramesZero", kSceneFramesValue, {REG_DWORD, dword(0)}},
        BadValueCase{"SceneFramesAbove16Bits", kSceneFramesValue, {REG_DWORD, dword(65536)}},
        BadValueCase{"SceneFramesAllOnes", kSceneFramesValue, {REG_DWORD, dword(0xFFFFFFFFu)}},
        BadValueCase{"SceneFramesAsText", kSceneFramesValue, {REG_SZ, wide(L"500")}},
        BadValueCase{"SceneFramesThreeBytes", kSceneFramesValue, {REG_DWORD, {0x10, 0x01, 0x00}}},
        BadValueCase{"SceneFramesEmptyDword", kSceneFramesValue, {REG_DWORD, {}}},
        BadValueCase{"SceneFramesQword", kSceneFramesValue, {REG_QWORD, {0xF4, 0x01, 0, 0, 0, 0, 0, 0}}},
        BadValueCase{"SceneFramesBinary", kSceneFramesValue, {REG_BINARY, dword(500)}},
        BadValueCase{"SceneFramesBigEndian", kSceneFramesValue, {REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0xF4}}},
        BadValueCase{"FrameWaitAbove16Bits", kFrameWaitValue, {REG_DWORD, dword(100000)}},
        BadValueCase{"FrameWaitAsText", kFrameWaitValue, {REG_SZ, wide(L"20")}},
        BadValueCase{"FrameWaitTextList", kFrameWaitValue, {REG_MULTI_SZ, wide(std::wstring(L"20\0", 3))}},
        BadValueCase{"ScaleModeUnknown", kScaleModeValue, {REG_SZ, wide(L"bilinear")}},
        BadValueCase{"ScaleModeEmpty", kScaleModeValue, {REG_SZ, {}}},
        BadValueCase{"ScaleModeOddSize", kScaleModeValue, {REG_SZ, {'s', 0, 'h'}}},
        BadValueCase{"ScaleModeAsNumber", kScaleModeValue, {REG_DWORD, dword(1)}},
        BadValueCase{"ScaleModeExpandable", kScaleModeValue, {REG_EXPAND_SZ, wide(L"smooth")}},
        BadValueCase{"ScaleModeList", kScaleModeValue, {REG_MULTI_SZ, wide(std::wstring(L"smooth\0", 7))}},
        BadValueCase{"ScaleModeHuge", kScaleModeValue, {REG_SZ, wide(std::wstring(100000, L'x'))}},
        BadValueCase{
            "ScaleModeWithNulInside", kScaleModeValue, {REG_SZ, wide(std::wstring(L"sm\0ooth", 7))}}),
    testkit::CaseName{});

TEST(ScrRegistry, WhatIsWrittenIsReadBack) {
  const RegistryKey key;
  for (const Settings& settings :
       {Settings{1, 0, ScaleMode::Smooth}, Settings{65535, 65535, ScaleMode::Nearest},
        Settings{500, 20, ScaleMode::Sharp}}) {
    ASSERT_EQ(write_settings(settings, HKEY_CURRENT_USER, key.path()), "");
    EXPECT_EQ(read_settings(HKEY_CURRENT_USER, key.path()), settings);
  }
  // The types other programs (and the installer) can rely on.
  const StoredSettings stored = read_stored_settings(HKEY_CURRENT_USER, key.path());
  EXPECT_EQ(stored.scene_frames.kind, StoredValue::Kind::Number);
  EXPECT_EQ(stored.frame_wait.kind, StoredValue::Kind::Number);
  EXPECT_EQ(stored.scale_mode.kind, StoredValue::Kind::Text);
  EXPECT_EQ(stored.scale_mode.text, "sharp");
}

TEST(ScrRegistry, NoKeyAndAnEmptyKeyGiveTheDefaults) {
  const RegistryKey key;
  EXPECT_EQ(read_settings(HKEY_CURRENT_USER, key.path()), Settings{});
  key.put(L"Unrelated", REG_DWORD, dword(5));
  EXPECT_EQ(read_settings(HKEY_CURRENT_USER, key.path()), Settings{});
}

TEST(ScrRegistry, AKeyThatCannotBeOpenedIsSaidSo) {
  const std::string why = write_settings(Settings{}, reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)),
                                         L"Software\\Glimmora");
  EXPECT_NE(why.find("cannot open the settings in the registry: "), std::string::npos) << why;
  EXPECT_EQ(read_settings(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"Software\\Glimmora"),
            Settings{});
}

}  // namespace
}  // namespace glimmora::screensaver
