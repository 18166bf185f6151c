// The settings in the registry: under HKEY_CURRENT_USER\Software\Glimmora, the numbers as REG_DWORD
// (SceneFrames, FrameWait), the scale mode as REG_SZ (ScaleMode: sharp, smooth or nearest).
#pragma once

#include <windows.h>

#include <string>

#include "screensaver/settings.h"

namespace glimmora::screensaver {

inline constexpr const wchar_t* kSettingsKey = L"Software\\Glimmora";
inline constexpr const wchar_t* kSceneFramesValue = L"SceneFrames";
inline constexpr const wchar_t* kFrameWaitValue = L"FrameWait";
inline constexpr const wchar_t* kScaleModeValue = L"ScaleMode";

// The values as stored; a key that cannot be opened holds none.
StoredSettings read_stored_settings(HKEY root = HKEY_CURRENT_USER, const wchar_t* key = kSettingsKey);
// The settings the stored values give (settings_from): never fails.
Settings read_settings(HKEY root = HKEY_CURRENT_USER, const wchar_t* key = kSettingsKey);
// Stores the settings, making the key when needed. Returns "" on success, else why not.
std::string write_settings(const Settings& settings, HKEY root = HKEY_CURRENT_USER,
                           const wchar_t* key = kSettingsKey);

}  // namespace glimmora::screensaver
