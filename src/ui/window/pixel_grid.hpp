// The display's pixels as the window's points see them. The layout is in
// points; at 125 % and 150 % a point edge can fall between two pixel rows,
// where a 1-px line smears over both at half strength. Lines are put on whole
// device pixels through these.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

// Set by the window shell before each frame; 1 where nothing set it.
void set_pixels_per_point(float scale);
float pixels_per_point();

// The nearest whole pixel edge, in points.
float snap_to_pixel(float points);
ImRect snap_to_pixels(const ImRect& rect);

// A line's width in points made a whole number of pixels, never below one.
float whole_pixel_width(float points);

// Anti-aliased edges one device pixel wide: the toolkit's fringe is one point
// otherwise, which the shell's scaling widens.
void use_pixel_fringe(ImDrawList& painter);

// A rule exactly one device pixel high whose top is the pixel row nearest `top`.
void draw_hairline(ImDrawList& painter, float left, float right, float top, ImU32 colour);

// An outline along the inside of a rectangle's edges (snapped to pixels), its
// width a whole number of pixels, each straight side on whole pixel rows and
// columns.
void draw_outline(ImDrawList& painter, const ImRect& rect, ImU32 colour, float rounding, float width);

}  // namespace tolva::ui
