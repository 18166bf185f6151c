/*
 * Runs the modal settings dialog and moves settings between its controls and the registry. On
 * opening, the procedure fills the scale list and shows the stored settings; OK reads the controls
 * back, checks them and writes them, and the dialog closes only if that worked. The list's item
 * numbers are indexes into kModes, both when an item is selected and when it is read.
 */
#include "screensaver/dialog.h"

#include <array>
#include <optional>
#include <string>

#include "screensaver/registry.h"
#include "screensaver/resource_ids.h"
#include "screensaver/settings.h"
#include "system/failure.h"
#include "system/win32/wide.h"

namespace glimmora::screensaver {

using system::win32::narrow;
using system::win32::widen;

namespace {

constexpr wchar_t kTitle[] = L"Glimmora settings";

// The list's items, in this order.
constexpr std::array<picture::ScaleMode, 3> kModes = {picture::ScaleMode::Sharp, picture::ScaleMode::Smooth,
                                                      picture::ScaleMode::Nearest};

void show(HWND dialog, const Settings& settings) {
  SetDlgItemInt(dialog, GLIMMORA_SCENE_FRAMES_EDIT, settings.scene_frames, FALSE);
  SetDlgItemInt(dialog, GLIMMORA_FRAME_WAIT_EDIT, settings.frame_wait, FALSE);
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == settings.scale_mode) {
      // Selecting by index relies on the list keeping the order in which WM_INITDIALOG added the
      // names.
      SendDlgItemMessageW(dialog, GLIMMORA_SCALE_MODE_LIST, CB_SETCURSEL, i, 0);
    }
  }
}

std::string text_of(HWND dialog, int control) {
  std::array<wchar_t, 64> text{};
  const UINT n = GetDlgItemTextW(dialog, control, text.data(), static_cast<int>(text.size()));
  return narrow(std::wstring_view(text.data(), n));
}

// A number field, or nothing after telling the user what it takes (the field then has the focus).
std::optional<std::uint16_t> number_in(HWND dialog, int control, std::uint16_t low, const wchar_t* what) {
  // The text is parsed here instead of by GetDlgItemInt, so that the field's own lower limit is
  // applied along with the parsing.
  if (const auto n = typed_number(text_of(dialog, control), low)) return n;
  const std::wstring message =
      std::wstring(what) + L" takes a whole number from " + std::to_wstring(low) + L" to 65535.";
  MessageBoxW(dialog, message.c_str(), kTitle, MB_OK | MB_ICONWARNING);
  const HWND field = GetDlgItem(dialog, control);
  SetFocus(field);
  // From 0 to -1 selects the whole text, so typing replaces the wrong value.
  SendMessageW(field, EM_SETSEL, 0, -1);
  return std::nullopt;
}

// Stores what the dialog shows; false (the user told why) when a field is wrong or the registry
// refused.
bool store(HWND dialog) {
  // Fields are checked one after the other and the first wrong one stops the store, so the user
  // gets one message at a time and nothing has been written yet.
  const auto frames = number_in(dialog, GLIMMORA_SCENE_FRAMES_EDIT, kLowestSceneFrames, L"Frames per scene");
  if (!frames) return false;
  const auto wait = number_in(dialog, GLIMMORA_FRAME_WAIT_EDIT, kLowestFrameWait, L"Wait per frame");
  if (!wait) return false;
  Settings settings;
  settings.scene_frames = *frames;
  settings.frame_wait = *wait;
  const LRESULT item = SendDlgItemMessageW(dialog, GLIMMORA_SCALE_MODE_LIST, CB_GETCURSEL, 0, 0);
  // With nothing selected the list answers CB_ERR, which is -1, and the mode keeps the default
  // from Settings.
  if (item >= 0 && static_cast<std::size_t>(item) < kModes.size()) {
    settings.scale_mode = kModes[static_cast<std::size_t>(item)];
  }
  if (const std::string why = write_settings(settings); !why.empty()) {
    MessageBoxW(dialog, widen(why).c_str(), kTitle, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Five characters are enough for 65535, but 99999 fits as well, so the range still has to be
      // checked on OK.
      SendDlgItemMessageW(dialog, GLIMMORA_SCENE_FRAMES_EDIT, EM_LIMITTEXT, 5, 0);
      SendDlgItemMessageW(dialog, GLIMMORA_FRAME_WAIT_EDIT, EM_LIMITTEXT, 5, 0);
      for (const picture::ScaleMode mode : kModes) {
        const std::wstring name = widen(scale_mode_name(mode));
        SendDlgItemMessageW(dialog, GLIMMORA_SCALE_MODE_LIST, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(name.c_str()));
      }
      // The list must be filled before this, as a selection can only be set on an item that
      // exists.
      show(dialog, read_settings());
      return TRUE;  // the first field has the focus, its text selected
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          // A failed store leaves the dialog open with what the user typed.
          if (store(dialog)) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          // Escape and the title bar's close button arrive here too, sent by the dialog manager as
          // IDCANCEL.
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case GLIMMORA_DEFAULTS_BUTTON:
          // Changes the controls only; the registry keeps its values until OK.
          show(dialog, Settings{});
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // FALSE leaves the message to the dialog manager's default handling.
  return FALSE;
}

}  // namespace

int show_settings_dialog(HINSTANCE instance, HWND owner) {
  // The owner may come from a command line and be gone by now. DialogBoxParamW answers an invalid
  // owner with 0 rather than -1, which the test below would not notice.
  if (owner && !IsWindow(owner)) owner = nullptr;
  const INT_PTR result =
      DialogBoxParamW(instance, MAKEINTRESOURCEW(GLIMMORA_SETTINGS_DIALOG), owner, dialog_procedure, 0);
  if (result == -1) {
    MessageBoxW(owner, L"The settings dialog could not be shown.", kTitle, MB_OK | MB_ICONERROR);
    return system::kExitSoftware;
  }
  return 0;
}

}  // namespace glimmora::screensaver
