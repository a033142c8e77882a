// The window works in points; the display in pixels. Input is brought down
// to points before a frame and the drawing scaled up to pixels after it, so
// one layout serves every display scale.
#pragma once

#include <imgui.h>

namespace tolva::ui {

// Also tells the pixel grid (pixel_grid.hpp) the scale of the coming frame.
void input_to_points(float scale);
// Text lands with its baseline on a whole pixel row at every scale: the
// toolkit places it on whole points, which at 125 % or 150 % lie between rows
// and blur every glyph.
void draw_data_to_pixels(ImDrawData& draw_data, float scale);

}  // namespace tolva::ui
