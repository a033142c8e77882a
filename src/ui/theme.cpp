/*
 * Keeps the theme in force and carries its palette into the toolkit's style. Callers of palette()
 * get the colours looked up afresh, while the toolkit holds copies that restyle() must write again
 * after a change. set_theme_in_force() does that only when the theme differs, so the initial Light
 * reaches the toolkit through apply_theme(). Restyling needs a current ImGui context.
 */
#include "ui/theme.hpp"

namespace tolva::ui {
namespace {

// Splits 0xRRGGBB and adds full opacity: 0x173A33 gives red 0x17, green 0x3A, blue 0x33. IM_COL32
// puts them in the toolkit's own byte order, so a plain hex value can't stand in for an ImU32.
constexpr ImU32 rgb(std::uint32_t hex) {
  return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}

constexpr Palette kLight{
    .surface = rgb(0xFFFFFF),
    .field = rgb(0xFFFFFF),
    .surface_hover = rgb(0xF4F4F5),
    .text = rgb(0x111113),
    .text_muted = rgb(0x52525B),
    .line = rgb(0xE4E4E7),
    .border = rgb(0xD4D4D8),
    .focus = rgb(0x414F60),
    .accent = rgb(0x173A33),
    .accent_hover = rgb(0x215238),
    .selection = rgb(0xD7E8D3),
};

constexpr Palette kDark{
    .surface = rgb(0x141418),
    .field = rgb(0x1C1C23),
    .surface_hover = rgb(0x1C1C23),
    .text = rgb(0xF5F5F7),
    .text_muted = rgb(0xA1A1AA),
    .line = rgb(0x26262C),
    .border = rgb(0x34343C),
    .focus = rgb(0xCED9E5),
    .accent = rgb(0x3A7A37),
    .accent_hover = rgb(0x458A41),
    .selection = rgb(0x24452A),
};

constexpr float kItemSpacingX = 10.0f;
constexpr float kItemSpacingY = 0.0f;

Theme g_theme = Theme::Light;

void restyle() {
  ImGuiStyle& style = ImGui::GetStyle();
  // The stock set fills the whole colour table, so it has to come before the palette's own
  // colours, which it would otherwise overwrite.
  if (g_theme == Theme::Dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  const Palette& colours = palette_for(g_theme);
  style.ItemSpacing = ImVec2(kItemSpacingX, kItemSpacingY);
  // The text cursor takes the text colour; its 1.5 px width is drawn by the
  // toolkit at one pixel, the thinnest line it draws crisp.
  style.Colors[ImGuiCol_Text] = ImGui::ColorConvertU32ToFloat4(colours.text);
  style.Colors[ImGuiCol_NavHighlight] = ImGui::ColorConvertU32ToFloat4(colours.text);
  style.Colors[ImGuiCol_TextSelectedBg] = ImGui::ColorConvertU32ToFloat4(colours.selection);
  // The window background is painted by the panel and the scene.
  style.WindowPadding = ImVec2(0, 0);
  style.WindowBorderSize = 0;
}

}  // namespace

// The reference stays valid for the whole run, but one kept across a theme change still shows the
// old colours.
const Palette& palette_for(Theme theme) { return theme == Theme::Dark ? kDark : kLight; }

Theme theme_in_force() { return g_theme; }

void set_theme_in_force(Theme theme) {
  if (theme == g_theme) return;
  g_theme = theme;
  restyle();
}

const Palette& palette() { return palette_for(g_theme); }

void apply_theme() { restyle(); }

}  // namespace tolva::ui
