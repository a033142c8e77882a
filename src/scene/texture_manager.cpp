/*
 * Keeps a name and pixel size for each uploaded texture, keyed by the handle the subclass's upload
 * returns.
 */
#include "scene/texture_manager.hpp"

#include <utility>

#include "scene/png.hpp"

namespace tolva::scene {

ImTextureID TextureManager::create(std::string name, const RgbaImage& image) {
  const ImTextureID texture = upload(image);
  // A repeated handle would overwrite another texture's record, so it counts as a failed upload.
  if (texture == nullptr || textures_.contains(texture)) stop_with_internal_error(kTextureUpload);
  textures_[texture] = TextureInfo{std::move(name), image.width, image.height};
  return texture;
}

const TextureInfo* TextureManager::find(ImTextureID texture) const {
  const auto found = textures_.find(texture);
  return found == textures_.end() ? nullptr : &found->second;
}

}  // namespace tolva::scene
