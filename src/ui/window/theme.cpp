#include "ui/window/theme.hpp"

namespace tolva::ui {
namespace {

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
    .on_accent = kWhite,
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
    .on_accent = kWhite,
};

constexpr float kItemSpacingX = 10.0f;
constexpr float kItemSpacingY = 0.0f;

Theme g_theme = Theme::Light;       // the system's light or dark app theme
std::optional<Palette> g_contrast;  // the system colours while high contrast is on

// Borders and lines in the text colour, the focus ring in hot-light: in high
// contrast every edge must show, and nothing is drawn in a colour of our own.
Palette contrast_palette(const os::HighContrastColours& system) {
  return Palette{
      .surface = rgb(system.window),
      .field = rgb(system.window),
      .surface_hover = rgb(system.button_face),
      .text = rgb(system.window_text),
      .text_muted = rgb(system.gray_text),
      .line = rgb(system.window_text),
      .border = rgb(system.window_text),
      .focus = rgb(system.hotlight),
      .accent = rgb(system.highlight),
      .accent_hover = rgb(system.highlight),
      .selection = rgb(system.highlight),
      .on_accent = rgb(system.highlight_text),
  };
}

bool is_dark(ImU32 colour) {
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
  return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z < 0.5f;
}

void restyle() {
  ImGuiStyle& style = ImGui::GetStyle();
  const Palette& colours = palette();
  if (is_dark(colours.surface)) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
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

const Palette& palette_for(Theme theme) {
  if (theme == Theme::HighContrast && g_contrast) return *g_contrast;
  return theme == Theme::Dark ? kDark : kLight;
}

Theme theme_in_force() { return g_contrast ? Theme::HighContrast : g_theme; }

void set_theme_in_force(Theme theme) {
  if (theme == g_theme || theme == Theme::HighContrast) return;
  g_theme = theme;
  restyle();
}

void set_high_contrast(const std::optional<os::HighContrastColours>& colours) {
  g_contrast.reset();
  if (colours) g_contrast = contrast_palette(*colours);
  restyle();
}

const Palette& palette() { return palette_for(theme_in_force()); }

bool theme_is_dark() { return is_dark(palette().surface); }

void apply_theme() { restyle(); }

}  // namespace tolva::ui
