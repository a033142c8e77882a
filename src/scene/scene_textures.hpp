// The village pictures as textures: the walker apart, and the nine scene
// textures in the order the drawing addresses them.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "scene/texture_manager.hpp"

namespace tolva::scene {

inline constexpr std::size_t kSceneTextureCount = 9;
inline constexpr std::array<std::string_view, kSceneTextureCount> kSceneTextureNames = {
    "scene", "embertail", "driftle", "budling", "glowby", "status", "flitter", "mossback", "hopsy"};

struct SceneTextures {
  ImTextureID walker = nullptr;
  std::vector<ImTextureID> scene;
};

// The embedded bytes of a picture by name ("walker", the scene names, "icon").
std::span<const std::uint8_t> embedded_picture(std::string_view name);

// Decodes, premultiplies and uploads one picture; stops the process with an
// internal error if the picture can't be decoded.
ImTextureID load_scene_texture(TextureManager& textures, std::string_view name, std::span<const std::uint8_t> png);

// The walker first, then the nine in order.
SceneTextures load_scene_textures(TextureManager& textures);

// The window icon, 256 by 256 RGBA, not premultiplied.
RgbaImage window_icon();

}  // namespace tolva::scene
