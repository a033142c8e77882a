#include "scene/texture_manager.hpp"

#include <utility>

namespace tolva::scene {

ImTextureID TextureManager::create(std::string name, const RgbaImage& image) {
  const ImTextureID texture = upload(image);
  textures_[texture] = TextureInfo{std::move(name), image.width, image.height};
  return texture;
}

const TextureInfo* TextureManager::find(ImTextureID texture) const {
  const auto found = textures_.find(texture);
  return found == textures_.end() ? nullptr : &found->second;
}

}  // namespace tolva::scene
