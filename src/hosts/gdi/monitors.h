// The monitors as Windows lists them, and where each lies in a window that covers several.
#pragma once

#include <windows.h>

#include <vector>

namespace glimmora::hosts::gdi {

struct MonitorArea {
  RECT bounds{};  // in virtual-screen coordinates
  RECT work{};    // the part not taken by the taskbar and docked bars
  bool primary = false;
};

// Every monitor, the primary one first, the others in the order the system enumerates them. Empty
// when the system gives none.
std::vector<MonitorArea> list_monitors();

// The rectangle of each monitor that `window` (in virtual-screen coordinates) overlaps, in the
// window's client coordinates (its top-left corner at 0, 0), for Drawing::set_areas.
std::vector<RECT> areas_in(const RECT& window, const std::vector<MonitorArea>& monitors);

// The size of a window's client area when not full screen on a monitor with `work` as its work area:
// 1280x960 (4x), or the largest 4:3 size that fits there with the window's frame (`style`).
SIZE windowed_client_size(const RECT& work, DWORD style, DWORD ex_style);

}  // namespace glimmora::hosts::gdi
