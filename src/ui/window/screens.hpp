// One frame of the Setup window: the worker's end, the scene, the panel and
// the screen for the run mode and window status.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "scene/texture_manager.hpp"
#include "ui/window/app.hpp"

namespace tolva::ui {

inline constexpr float kWindowWidth = 768.0f;
inline constexpr float kWindowHeight = 640.0f;

// The content rectangle below the scene for a window of the given size.
ImRect content_rectangle(ImVec2 window_size);

// Draws the frame between the toolkit's NewFrame and Render.
void draw_frame(App& app, const scene::TextureManager& textures);

}  // namespace tolva::ui
