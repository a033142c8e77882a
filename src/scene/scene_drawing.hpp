// The village scene and the farmer on the progress bar: every position and
// frame is a function of the clock, so drawing keeps no state.
#pragma once

#include <cstdint>

#include <imgui.h>
#include <imgui_internal.h>

#include "scene/scene_textures.hpp"

namespace tolva::scene {

inline constexpr float kSceneWidth = 768.0f;
inline constexpr float kSceneHeight = 432.0f;
inline constexpr double kRepaintSeconds = 0.064;

inline constexpr std::string_view kNineTexturesMissing =
    "internal error: entered unreachable code: nine scene textures";

// (t + offset) mod period, spread over the frames and clamped to the last.
std::uint32_t frame_index(double t, double offset, double period, std::uint32_t frames);

// Where the crossing creatures are at t, in scene pixels.
int flitter_x(double t);
int mossback_x(double t);
std::uint32_t hopsy_frame(double t);

// One frame of a strip at twice its pixel size.
void draw_sprite(ImDrawList& painter, const TextureManager& textures, ImTextureID texture, std::uint32_t frames,
                 std::uint32_t index, ImVec2 top_left);

// The whole scene, clipped to 768 by 432 points from the origin.
void draw_scene(ImDrawList& painter, ImVec2 origin, const TextureManager& textures, const SceneTextures& scene,
                double t);

// The farmer centred on the end of the fill, kept within the bar.
void draw_walker(ImDrawList& painter, const TextureManager& textures, ImTextureID walker, const ImRect& bar,
                 float fill_end, double t);

}  // namespace tolva::scene
