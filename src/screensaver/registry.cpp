/*
 * Loads and stores the settings as three values under one registry key. Reading goes in two
 * stages: read_value sorts each value into missing, number, text or other without reporting
 * errors, and settings_from then makes usable settings of them. Writing creates the key if needed,
 * stops at the first value that fails and returns the reason as text.
 */
#include "screensaver/registry.h"

#include <vector>

#include "system/win32/wide.h"

namespace glimmora::screensaver {

using system::win32::narrow;
using system::win32::widen;

namespace {

// Longer text is no scale mode: not worth reading.
constexpr DWORD kLongestText = 256;

std::string error_text(LSTATUS status) {
  return system::win32::error_text(static_cast<unsigned long>(status));
}

// A missing value comes back as a fresh StoredValue. One that exists starts as Other and becomes
// Number or Text only after a read that succeeded with the right type, so a failed read, an
// unexpected type or an overlong text stays Other.
StoredValue read_value(HKEY key, const wchar_t* name) {
  StoredValue value;
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer this call reports just the type and the size in bytes, which decide how to
  // read the data.
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return value;
  value.kind = StoredValue::Kind::Other;
  if (status != ERROR_SUCCESS) return value;
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD number = 0;
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    // Type and size are tested again because another process may change the value between the two
    // calls.
    if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(DWORD)) {
      value.kind = StoredValue::Kind::Number;
      value.number = number;
    }
  } else if (type == REG_SZ && size <= kLongestText) {
    // The stored text need not end with a terminator, nor have an even size: room for one more.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, L'\0');
    // The last element is held back so that it stays zero. For 11 stored bytes the vector has 5 +
    // 2 = 7 elements and room is 12 bytes, enough for the odd byte too.
    DWORD room = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &room);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
      std::wstring_view read(text.data(), room / sizeof(wchar_t));
      // The size read usually counts the terminator, so the text is cut at the first zero.
      if (const auto end = read.find(L'\0'); end != std::wstring_view::npos) read = read.substr(0, end);
      value.kind = StoredValue::Kind::Text;
      value.text = narrow(read);
    }
  }
  return value;
}

}  // namespace

StoredSettings read_stored_settings(HKEY root, const wchar_t* key) {
  StoredSettings stored;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return stored;
  stored.scene_frames = read_value(opened, kSceneFramesValue);
  stored.frame_wait = read_value(opened, kFrameWaitValue);
  stored.scale_mode = read_value(opened, kScaleModeValue);
  RegCloseKey(opened);
  return stored;
}

Settings read_settings(HKEY root, const wchar_t* key) {
  return settings_from(read_stored_settings(root, key));
}

std::string write_settings(const Settings& settings, HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                   &opened, nullptr);
  if (status != ERROR_SUCCESS) return "cannot open the settings in the registry: " + error_text(status);
  // Does nothing once status holds an error, so the first failure is the one reported. Values
  // written before it stay in the registry.
  const auto set_number = [&](const wchar_t* name, DWORD number) {
    if (status != ERROR_SUCCESS) return;
    status =
        RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  };
  set_number(kSceneFramesValue, settings.scene_frames);
  set_number(kFrameWaitValue, settings.frame_wait);
  if (status == ERROR_SUCCESS) {
    const std::wstring mode = widen(scale_mode_name(settings.scale_mode));
    // The size of a REG_SZ is in bytes and includes the terminator: "sharp" takes (5 + 1) * 2 =
    // 12.
    status = RegSetValueExW(opened, kScaleModeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(mode.c_str()),
                            static_cast<DWORD>((mode.size() + 1) * sizeof(wchar_t)));
  }
  // Closed before status is looked at, so the key is released on failure as well.
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return "cannot store the settings in the registry: " + error_text(status);
  return "";
}

}  // namespace glimmora::screensaver
