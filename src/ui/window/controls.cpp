#include "ui/window/controls.hpp"

#include <string>

#include "ui/access/access_model.hpp"
#include "ui/window/focus.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/pixel_grid.hpp"
#include "ui/core/texts.hpp"
#include "ui/window/theme.hpp"

namespace tolva::ui {
namespace {

ImFont* font_for(float size) { return size == kHeadingTextSize ? heading_font() : body_font(); }

// Under a scope of its own, so that even an empty label makes an id.
ImGuiID id_of(std::string_view label) {
  ImGui::PushID("button");
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  ImGui::PopID();
  return id;
}

void wrapped_text(std::string_view text, float size, ImU32 colour, AccessRole role, bool live = false) {
  note_shown_text(text);
  ImGui::PushFont(font_for(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // Wraps where the screen (or scroll area) put the wrap position.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  describe_for_access({.id = ImGui::GetID(text.data(), text.data() + text.size()),
                       .role = role,
                       .name = std::string(text),
                       .rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                       .heading_level = role == AccessRole::Heading ? 1 : 0,
                       .live = live});
}

}  // namespace

float text_width(std::string_view text, float size) {
  return font_for(size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void draw_focus_ring(ImDrawList& painter, const ImRect& around) {
  // The ring's middle lies the gap outside the control.
  const float reach = kFocusRingGap + kFocusRingWidth * 0.5f;
  const ImVec2 outside(reach, reach);
  draw_outline(painter, ImRect(around.Min - outside, around.Max + outside), palette().focus,
               kFocusRingRadius + kFocusRingWidth * 0.5f, kFocusRingWidth);
}

ButtonResponse button(std::string_view label, bool primary, bool escape) {
  note_shown_text(label);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID id = id_of(label);
  const ImVec2 text_size = body_font()->CalcTextSizeA(kBodyTextSize, FLT_MAX, 0.0f, label.data(),
                                                      label.data() + label.size());
  const ImVec2 size(text_size.x + kButtonPadding, kControlHeight);
  const ImRect box(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(box);
  ButtonResponse response;
  if (!ImGui::ItemAdd(box, id)) return response;
  bool held = false;
  response.clicked = ImGui::ButtonBehavior(box, id, &response.hovered, &held);
  response.focused = take_part_in_focus(id);
  if (primary) mark_default(id);
  response.clicked = response.clicked || activated_by_keyboard(id) || activated_as_default(id) ||
                     (escape && escape_pressed()) || take_access_request(id).has_value();
  describe_for_access({.id = id, .role = AccessRole::Button, .name = std::string(label), .rect = box,
                       .focusable = true, .focused = response.focused});

  const Palette& colours = palette();
  ImDrawList& painter = *window->DrawList;
  const ImU32 fill = primary ? (response.hovered ? colours.accent_hover : colours.accent)
                             : (response.hovered ? colours.surface_hover : colours.surface);
  const ImRect painted = snap_to_pixels(box);
  painter.AddRectFilled(painted.Min, painted.Max, fill, kButtonRadius);
  if (!primary) draw_outline(painter, painted, colours.border, kButtonRadius, 1.0f);
  if (response.focused) draw_focus_ring(painter, painted);
  painter.AddText(body_font(), kBodyTextSize, box.GetCenter() - text_size * 0.5f,
                  primary ? colours.on_accent : colours.text, label.data(), label.data() + label.size());
  if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return response;
}

void screen_heading(std::string_view heading) {
  wrapped_text(heading, kHeadingTextSize, palette().text, AccessRole::Heading);
}

void heading_block(std::string_view heading, std::string_view description) {
  screen_heading(heading);
  ImGui::Dummy(ImVec2(0, kHeadingGap));
  muted_label(description);
}

void muted_label(std::string_view text) { wrapped_text(text, kBodyTextSize, palette().text_muted, AccessRole::Text); }

void advice_label(std::string_view text) { wrapped_text(text, kBodyTextSize, palette().text, AccessRole::Text); }

void live_label(std::string_view text) {
  wrapped_text(text, kBodyTextSize, palette().text_muted, AccessRole::Text, true);
}

ProgressPlace progress_bar(const ImRect& content, float fraction) {
  const float bottom = content.Max.y - kProgressBottomGap;
  ProgressPlace place;
  place.bar = snap_to_pixels(ImRect(ImVec2(content.Min.x, bottom - kProgressHeight), ImVec2(content.Max.x, bottom)));
  const ImGuiID id = ImGui::GetID(kProgressId);
  ImGui::ItemAdd(place.bar, id);
  const float clamped = ImClamp(fraction, 0.0f, 1.0f);
  place.fill_end = snap_to_pixel(place.bar.Min.x + ImMax(clamped * place.bar.GetWidth(), kProgressHeight));
  const Palette& colours = palette();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(place.bar.Min, place.bar.Max, colours.line, kProgressRadius);
  painter.AddRectFilled(place.bar.Min, ImVec2(place.fill_end, place.bar.Max.y), colours.accent, kProgressRadius);
  describe_for_access({.id = id, .role = AccessRole::ProgressBar, .name = std::string(tr(Text::ProgressName)),
                       .automation_id = kProgressId, .rect = place.bar, .range_value = clamped});
  return place;
}

RowClicks button_row(const ImRect& content, std::string_view primary, std::optional<std::string_view> secondary,
                     EscapeButton escape) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float top = content.Max.y - kControlHeight;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  RowClicks clicks;
  // Laid out from the right: the primary button first, at the row's end.
  const float primary_left = content.Max.x - (text_width(primary, kBodyTextSize) + kButtonPadding);
  float secondary_left = primary_left;
  if (secondary) secondary_left = primary_left - spacing - (text_width(*secondary, kBodyTextSize) + kButtonPadding);
  window->DC.CursorPos = ImVec2(primary_left, top);
  clicks.primary = button(primary, true, escape == EscapeButton::Primary).clicked;
  if (secondary) {
    window->DC.CursorPos = ImVec2(secondary_left, top);
    clicks.secondary = button(*secondary, false, escape == EscapeButton::Secondary).clicked;
  }
  return clicks;
}

}  // namespace tolva::ui
