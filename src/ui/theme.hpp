// The window's look: two eleven-colour palettes chosen by the system's light
// or dark app theme, and the few changes made to the toolkit's own styles.
#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

namespace tolva::ui {

enum class Theme : std::uint8_t { Light, Dark };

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
};

inline constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

const Palette& palette_for(Theme theme);

// The theme in force, as the window shell last read it from the system; the
// light theme is the fallback where the system gives no answer.
Theme theme_in_force();
// Restyles the toolkit when the theme changes, so the next frame recolours.
void set_theme_in_force(Theme theme);
const Palette& palette();

// Once, before the first frame: follows the system theme and makes the
// style adjustments. Fonts are registered by FontSet.
void apply_theme();

}  // namespace tolva::ui
