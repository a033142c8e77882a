// The window's typeface: Geist Regular at the body and heading sizes, with
// glyphs from the system's fonts for characters Geist lacks. The toolkit's
// atlas is fixed once built, so the texts the window shows are noted as they
// appear and the atlas is rebuilt when one brings a character it hasn't seen.
#pragma once

#include <string_view>

#include <imgui.h>

namespace tolva::ui {

inline constexpr float kBodyTextSize = 14.0f;
inline constexpr float kHeadingTextSize = 22.0f;

// Builds the atlas into the current toolkit context for a display scale
// (pixels per point): glyphs are rasterised at full pixel size and drawn at
// point size, so text stays sharp on a high-DPI screen.
void build_fonts(float scale);

// Notes the characters of a text the window is about to show.
void note_shown_text(std::string_view text);

// True when a noted text brought characters the atlas was built without; the
// shell then rebuilds it (and its texture) before the next frame.
bool fonts_need_rebuild();

ImFont* body_font();
ImFont* heading_font();

// The licence text that travels with the embedded font.
std::string_view font_licence();

}  // namespace tolva::ui
