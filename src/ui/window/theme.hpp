// The window's look: two palettes chosen by the system's light or dark app
// theme, or the system's own colours in high-contrast mode, and the few
// changes made to the toolkit's own styles.
#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

#include <optional>

#include "os/desktop.hpp"

namespace tolva::ui {

enum class Theme : std::uint8_t { Light, Dark, HighContrast };

struct Palette {
  ImU32 surface;
  ImU32 field;
  ImU32 surface_hover;
  ImU32 text;
  ImU32 text_muted;
  ImU32 line;
  ImU32 border;
  ImU32 focus;
  ImU32 accent;
  ImU32 accent_hover;
  ImU32 selection;
  ImU32 on_accent;  // text and marks drawn on the accent colour
};

inline constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// The light and dark palettes; HighContrast gives the system colours in force.
const Palette& palette_for(Theme theme);

// The theme in force, as the window shell last read it from the system; the
// light theme is the fallback where the system gives no answer.
Theme theme_in_force();
// Restyles the toolkit when the theme changes, so the next frame recolours.
void set_theme_in_force(Theme theme);
// While high-contrast mode is on, its colours win over the light or dark
// theme; nullopt returns to that theme.
void set_high_contrast(const std::optional<os::HighContrastColours>& colours);
const Palette& palette();
// True when the panel in force is dark (the dark theme, or a dark high
// contrast), for what the system draws around the window.
bool theme_is_dark();

// Once, before the first frame: follows the system theme and makes the
// style adjustments. Fonts are registered by FontSet.
void apply_theme();

}  // namespace tolva::ui
