#include "ui/window/pixel_grid.hpp"

#include <algorithm>
#include <cmath>

namespace tolva::ui {
namespace {

float g_scale = 1.0f;

}  // namespace

void set_pixels_per_point(float scale) { g_scale = scale > 0 ? scale : 1.0f; }
float pixels_per_point() { return g_scale; }

float snap_to_pixel(float points) { return std::round(points * g_scale) / g_scale; }

ImRect snap_to_pixels(const ImRect& rect) {
  return ImRect(ImVec2(snap_to_pixel(rect.Min.x), snap_to_pixel(rect.Min.y)),
                ImVec2(snap_to_pixel(rect.Max.x), snap_to_pixel(rect.Max.y)));
}

// Rounded down: a 1-point line is one pixel at 125 % and 150 %, two at 200 %.
float whole_pixel_width(float points) { return std::max(1.0f, std::floor(points * g_scale + 1e-3f)) / g_scale; }

void use_pixel_fringe(ImDrawList& painter) { painter._FringeScale = 1.0f / g_scale; }

void draw_hairline(ImDrawList& painter, float left, float right, float top, ImU32 colour) {
  const float y = snap_to_pixel(top);
  // A plain quad: no anti-aliasing fringe to spill into the rows around it.
  painter.AddRectFilled(ImVec2(left, y), ImVec2(right, y + 1.0f / g_scale), colour);
}

void draw_outline(ImDrawList& painter, const ImRect& rect, ImU32 colour, float rounding, float width) {
  const ImRect edges = snap_to_pixels(rect);
  const float stroke = whole_pixel_width(width);
  // The stroke's middle, half its width inside the edges: an odd number of
  // pixels then centres on a pixel's middle, an even number on its edge.
  const float inset = stroke * 0.5f;
  painter.PathRect(edges.Min + ImVec2(inset, inset), edges.Max - ImVec2(inset, inset),
                   ImMax(rounding - inset, 0.0f));
  painter.PathStroke(colour, ImDrawFlags_Closed, stroke);
}

}  // namespace tolva::ui
