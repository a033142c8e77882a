// The embedded pictures, decoded once at start.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "scene/texture_manager.hpp"

namespace tolva::scene {

inline constexpr std::string_view kUnreadablePng = "embedded PNG";
inline constexpr std::string_view kPngSize = "PNG size";
inline constexpr std::string_view kNotRgba = "embedded PNGs decode to RGBA";
inline constexpr std::string_view kTextureUpload = "texture upload";

// 8-bit RGBA: palettes and their transparency expanded, 16-bit samples
// reduced, an opaque alpha added where the picture has none. A grey picture
// is refused. The error names the step that failed.
std::expected<RgbaImage, std::string> decode_embedded_png(std::span<const std::uint8_t> bytes);

// Colour times alpha, rounded, on the stored values; fully transparent
// pixels become transparent black.
void premultiply(RgbaImage& image);

// The pictures are part of the program, so a failure is a defect: the
// process stops with the message.
[[noreturn]] void stop_with_internal_error(std::string_view message);

}  // namespace tolva::scene
