// The screensaver's runs: full screen over every monitor (/s) and the preview in a window of the
// Screen Saver settings (/p HWND).
#pragma once

#include <windows.h>

#include <filesystem>

#include "screensaver/settings.h"

namespace glimmora::screensaver {

struct SaverRun {
  // Full screen when null; else the preview, a child window of this one, following its size.
  HWND preview_parent = nullptr;
  Settings settings;
  // For the tests only ("" for none): the run's trace, as glimmora --trace writes it, after a first
  // line with the program's words the run was given.
  std::filesystem::path trace;
};

// Runs until the user ends it (/s: a key, a click, the pointer moved; both: the window closed or,
// for the preview, its parent destroyed). Returns 0, or the exit status of a failure after telling
// the user (stderr when there is one).
int run_saver(HINSTANCE instance, const SaverRun& run);

// A message for the user: on standard error when the program has one (started from a console or with
// its output taken), else in a message box.
void tell_user(const std::string& message, bool error = true);

}  // namespace glimmora::screensaver
