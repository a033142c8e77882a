// The textures the window has uploaded, with their names and pixel sizes;
// the renderer behind it is the window shell's (or none, in headless tests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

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
  // A texture the renderer can't make stops the process, as a picture that
  // can't be decoded does.
  ImTextureID create(std::string name, const RgbaImage& image);
  // Null for a texture the manager doesn't know.
  const TextureInfo* find(ImTextureID texture) const;

  // How the renderer must draw the pixel art, where its own state differs:
  // nearest sampling (a renderer whose sampler blends) and blending of
  // premultiplied colour. A draw callback the scene adds before its sprites;
  // the renderer's own state is reset after them. No callback where nothing
  // differs, as without a renderer.
  struct ArtState {
    ImDrawCallback callback = nullptr;
    void* data = nullptr;
  };
  virtual ArtState art_state() const { return {}; }

  // The painter a piece of art (the scene, the farmer) is drawn with into
  // `area` (points): the window's own, or, where the renderer reduces the art
  // from a whole multiple of its pixels, a layer of the renderer's whose
  // picture it has put into the window's painter in the area's place.
  virtual ImDrawList& scene_painter(ImDrawList& window, const ImRect&) const { return window; }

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
