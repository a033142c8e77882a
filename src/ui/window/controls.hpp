// The window's own controls, painted from the palette of the theme in force:
// buttons, the heading and description pair, muted text and the progress bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

inline constexpr float kControlHeight = 36.0f;
inline constexpr float kButtonPadding = 36.0f;      // added to the label's width
inline constexpr float kButtonRadius = 10.0f;
inline constexpr float kFocusRingGap = 3.0f;
inline constexpr float kFocusRingWidth = 2.0f;
inline constexpr float kFocusRingRadius = 12.0f;
inline constexpr float kHeadingGap = 4.0f;
inline constexpr float kProgressHeight = 10.0f;
inline constexpr float kProgressBottomGap = 4.0f;
inline constexpr float kProgressRadius = 5.0f;
inline constexpr const char* kProgressId = "download-progress";

struct ButtonResponse {
  bool clicked = false;
  bool hovered = false;
  bool focused = false;
};

// A button at the layout's cursor, (label width + 36) by 36 points. The
// primary button is the screen's default; an escape button is pressed by
// Escape too.
ButtonResponse button(std::string_view label, bool primary, bool escape = false);

// The heading in 22-point text, 4 points, then the description.
void heading_block(std::string_view heading, std::string_view description);
void screen_heading(std::string_view heading);

// 14-point muted text, wrapped at the right edge of the content.
void muted_label(std::string_view text);
// What to do next under a failure: 14-point text in the text colour.
void advice_label(std::string_view text);
// The muted text, read out by assistive technology once when its words change:
// a status that comes up by itself.
void live_label(std::string_view text);

// Width of a text in the body or heading size.
float text_width(std::string_view text, float size);

struct ProgressPlace {
  ImRect bar;
  float fill_end = 0;
};

// The download bar across the content rectangle's foot; the fill is never
// shorter than the bar's height, so even 0 shows a stub.
ProgressPlace progress_bar(const ImRect& content, float fraction);

struct RowClicks {
  bool primary = false;
  bool secondary = false;
};

// Which button of a row Escape presses: the one that closes or keeps things
// as they are, where the row has one.
enum class EscapeButton : std::uint8_t { None, Primary, Secondary };

// One or two buttons at the content's foot, the primary one at the right end.
RowClicks button_row(const ImRect& content, std::string_view primary, std::optional<std::string_view> secondary,
                     EscapeButton escape = EscapeButton::None);

// 2 px ring in the focus colour, 3 points outside a control.
void draw_focus_ring(ImDrawList& painter, const ImRect& around);

}  // namespace tolva::ui
