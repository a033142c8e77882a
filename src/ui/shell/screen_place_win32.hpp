// Where a control of the accessibility model lies on the screen: its
// rectangle in points, scaled to the display's pixels and moved to the
// window's client area.
#pragma once

#include <windows.h>

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

struct ScreenPlace {
  long left = 0;
  long top = 0;
  long width = 0;
  long height = 0;
};

inline ScreenPlace screen_place(HWND window, float scale, const ImRect& points) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return {origin.x + std::lround(points.Min.x * scale), origin.y + std::lround(points.Min.y * scale),
          std::lround(points.GetWidth() * scale), std::lround(points.GetHeight() * scale)};
}

// A point on the screen in the points of the client area.
inline ImVec2 client_point(HWND window, float scale, long x, long y) {
  POINT point{x, y};
  ScreenToClient(window, &point);
  return ImVec2(static_cast<float>(point.x) / scale, static_cast<float>(point.y) / scale);
}

}  // namespace tolva::ui
