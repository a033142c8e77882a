/*
 * Decodes PNG bytes from memory to RGBA with stb_image and multiplies colour by alpha in place.
 * Decoding reads the header first, so that unsuitable pictures are refused before any pixels are
 * allocated. Premultiplying is a separate step for the caller, to be done once per image, as a
 * second pass would darken it again.
 */
#include "scene/png.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace tolva::scene {

std::expected<RgbaImage, std::string> decode_embedded_png(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(std::string(kUnreadablePng));
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(kUnreadablePng));
  }
  // Grey stays grey in the decoder; only colour pictures become RGBA.
  if (channels != 3 && channels != 4) return std::unexpected(std::string(kNotRgba));
  // Worked out in 64 bits: 30000 by 30000 pixels need 3.6 billion bytes, more than an int holds.
  const std::uint64_t size = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (width <= 0 || height <= 0 || size > static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max())) {
    return std::unexpected(std::string(kPngSize));
  }
  // Asking for four channels adds alpha 255 to a picture with three, so the buffer matches size.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (pixels == nullptr) return std::unexpected(std::string(kUnreadablePng));
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels, pixels + size);
  stbi_image_free(pixels);
  return image;
}

void premultiply(RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    std::uint8_t* pixel = &image.pixels[i];
    const unsigned alpha = pixel[3];
    if (alpha == 255) continue;
    if (alpha == 0) {
      std::memset(pixel, 0, 4);
      continue;
    }
    for (int channel = 0; channel < 3; ++channel) {
      // Divides by 255 with rounding, using shifts only: colour 200 at alpha 128 gives t = 25728,
      // then (25728 + 100) >> 8 = 100.
      const unsigned t = pixel[channel] * alpha + 128;
      pixel[channel] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

void stop_with_internal_error(std::string_view message) {
  // The length is passed along because a string_view need not end in a zero.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace tolva::scene
