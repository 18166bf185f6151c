#include "hosts/gdi/monitors.h"

#include <algorithm>

#include "picture/layout.h"

namespace glimmora::hosts::gdi {

namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  auto* list = reinterpret_cast<std::vector<MonitorArea>*>(data);
  list->push_back(MonitorArea{info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

}  // namespace

std::vector<MonitorArea> list_monitors() {
  std::vector<MonitorArea> list;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
  std::stable_partition(list.begin(), list.end(), [](const MonitorArea& m) { return m.primary; });
  return list;
}

std::vector<RECT> areas_in(const RECT& window, const std::vector<MonitorArea>& monitors) {
  std::vector<RECT> areas;
  for (const MonitorArea& m : monitors) {
    RECT overlap{};
    if (!IntersectRect(&overlap, &window, &m.bounds)) continue;
    OffsetRect(&overlap, -window.left, -window.top);
    areas.push_back(overlap);
  }
  return areas;
}

SIZE windowed_client_size(const RECT& work, DWORD style, DWORD ex_style) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int room_w = static_cast<int>((work.right - work.left) - (frame.right - frame.left));
  const int room_h = static_cast<int>((work.bottom - work.top) - (frame.bottom - frame.top));
  if (room_w >= 1280 && room_h >= 960) return SIZE{1280, 960};
  const picture::Rect r = picture::fit_4_3(std::max(room_w, 32), std::max(room_h, 24));
  return SIZE{r.width, r.height};
}

}  // namespace glimmora::hosts::gdi
