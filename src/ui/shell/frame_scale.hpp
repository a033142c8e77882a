// The window works in points; the display in pixels. Input is brought down
// to points before a frame and the drawing scaled up to pixels after it, so
// one layout serves every display scale.
#pragma once

#include <imgui.h>

namespace tolva::ui {

void input_to_points(float scale);
void draw_data_to_pixels(ImDrawData& draw_data, float scale);

}  // namespace tolva::ui
