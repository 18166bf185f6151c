// The settings dialog (/c, /c:HWND, and no argument at all).
#pragma once

#include <windows.h>

namespace glimmora::screensaver {

// Shows the dialog, owned by `owner` when it is a window; OK stores the settings. Returns 0, or
// kExitSoftware when the dialog could not be shown or the settings could not be stored (the user has
// been told why).
int show_settings_dialog(HINSTANCE instance, HWND owner);

}  // namespace glimmora::screensaver
