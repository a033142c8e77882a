/*
 * Turns PNG bytes linked into the program into textures and the window icon. A name is looked up
 * in a constant table of begin and end pointers, the bytes between them are decoded, and for
 * textures the colours are premultiplied before the upload; the icon skips that step. A picture
 * that fails to decode stops the process, so callers get no error to handle.
 */
#include "scene/scene_textures.hpp"

#include "scene/png.hpp"

#define TOLVA_PICTURE(symbol)                       \
  extern "C" const std::uint8_t tolva_art_##symbol[]; \
  extern "C" const std::uint8_t tolva_art_##symbol##_end[];
TOLVA_PICTURE(walker)
TOLVA_PICTURE(scene)
TOLVA_PICTURE(embertail)
TOLVA_PICTURE(driftle)
TOLVA_PICTURE(budling)
TOLVA_PICTURE(glowby)
TOLVA_PICTURE(status)
TOLVA_PICTURE(flitter)
TOLVA_PICTURE(mossback)
TOLVA_PICTURE(hopsy)
TOLVA_PICTURE(icon)
#undef TOLVA_PICTURE

namespace tolva::scene {
namespace {

struct Picture {
  std::string_view name;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

// The token gives both the lookup name and the symbols, so the two can't drift apart.
#define TOLVA_PICTURE(symbol) Picture{#symbol, tolva_art_##symbol, tolva_art_##symbol##_end}
constexpr Picture kPictures[] = {
    TOLVA_PICTURE(walker),  TOLVA_PICTURE(scene),   TOLVA_PICTURE(embertail), TOLVA_PICTURE(driftle),
    TOLVA_PICTURE(budling), TOLVA_PICTURE(glowby),  TOLVA_PICTURE(status),    TOLVA_PICTURE(flitter),
    TOLVA_PICTURE(mossback), TOLVA_PICTURE(hopsy), TOLVA_PICTURE(icon),
};
#undef TOLVA_PICTURE

RgbaImage decoded_or_stop(std::span<const std::uint8_t> png) {
  auto image = decode_embedded_png(png);
  if (!image) stop_with_internal_error(image.error());
  return std::move(*image);
}

}  // namespace

std::span<const std::uint8_t> embedded_picture(std::string_view name) {
  for (const Picture& picture : kPictures) {
    if (picture.name == name) return {picture.begin, static_cast<std::size_t>(picture.end - picture.begin)};
  }
  // An unknown name gives an empty span, which the loaders below pass on to the decoder.
  return {};
}

ImTextureID load_scene_texture(TextureManager& textures, std::string_view name, std::span<const std::uint8_t> png) {
  RgbaImage image = decoded_or_stop(png);
  premultiply(image);
  return textures.create(std::string(name), image);
}

SceneTextures load_scene_textures(TextureManager& textures) {
  SceneTextures loaded;
  loaded.walker = load_scene_texture(textures, "walker", embedded_picture("walker"));
  // Keeps the names' order, so an index into `scene` is also the index of its name: 3 is
  // "budling".
  for (const std::string_view name : kSceneTextureNames) {
    loaded.scene.push_back(load_scene_texture(textures, name, embedded_picture(name)));
  }
  return loaded;
}

RgbaImage window_icon() { return decoded_or_stop(embedded_picture("icon")); }

}  // namespace tolva::scene
