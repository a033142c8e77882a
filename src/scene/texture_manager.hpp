// The textures the window has uploaded, with their names and pixel sizes;
// the renderer behind it is the window shell's (or none, in headless tests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

namespace tolva::scene {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA, rows top to bottom, no padding
};

struct TextureInfo {
  std::string name;
  int width = 0;
  int height = 0;
};

class TextureManager {
 public:
  virtual ~TextureManager() = default;

  // Uploads with nearest-neighbour sampling, clamped to the edge, no mipmaps.
  ImTextureID create(std::string name, const RgbaImage& image);
  // Null for a texture the manager doesn't know.
  const TextureInfo* find(ImTextureID texture) const;

  // A draw callback that makes the renderer sample the following textures
  // by nearest neighbour, where its own sampler would blend; null where the
  // textures carry their sampling themselves.
  virtual ImDrawCallback nearest_sampling() const { return nullptr; }

 protected:
  virtual ImTextureID upload(const RgbaImage& image) = 0;

 private:
  std::map<ImTextureID, TextureInfo> textures_;
};

// Keeps only the records: for frames drawn without a renderer.
class HeadlessTextures final : public TextureManager {
 protected:
  ImTextureID upload(const RgbaImage&) override {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(++last_));
  }

 private:
  std::intptr_t last_ = 0x1000;
};

}  // namespace tolva::scene
