/*
 * Draws the install options and writes the user's changes straight back into InstallOptions, so
 * each frame shows the current values and applies that frame's input. folder_row places label,
 * field and button by hand and leaves the editing to folder_field, which lends the option's own
 * string to the toolkit's InputText and lets grow_text enlarge it. Focus and accessibility go
 * through the window's own calls, keyed by the id the toolkit uses for the same control. Both
 * controls describe themselves to accessibility only after input has been applied, so a change is
 * reported in the frame that makes it.
 */
#include "ui/window/install_controls.hpp"

#include <string>

#include <imgui_internal.h>

#include "install/install_location.hpp"
#include "os/desktop.hpp"
#include "ui/access/access_model.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/focus.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/pixel_grid.hpp"
#include "ui/core/texts.hpp"
#include "ui/window/theme.hpp"

namespace tolva::ui {
namespace {

constexpr float kFieldMargin = 10.0f;
constexpr float kFieldRadius = 8.0f;
constexpr float kCheckboxLabelOffset = 26.0f;
constexpr float kBoxSize = 18.0f;
constexpr float kBoxRadius = 5.0f;
constexpr float kCheckWidth = 2.0f;
// Offsets from the box's top-left corner, so they fit only a box of 18 points; a change of
// kBoxSize needs new points.
const ImVec2 kCheckPoints[] = {{4.5f, 9.5f}, {7.5f, 12.5f}, {13.5f, 5.5f}};

// Lets the field grow the std::string it edits.
int grow_text(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    // The resize may move the string's storage, so Buf is pointed at it again afterwards; the
    // toolkit goes on writing through Buf and would otherwise use the old block.
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// Centres a line of body text on a row's middle.
float text_top(float middle) { return middle - body_font()->FontSize * ImGui::GetIO().FontGlobalScale * 0.5f; }

// Changes reach options.folder_text in a fixed order: typing, then an accessibility request, then
// resolving to a folder. A locked field refuses all three but can still be focused and is still
// described, as read-only.
void folder_field(float width, InstallOptions& options, bool locked) {
  const Palette& colours = palette();
  const ImGuiID id = ImGui::GetID("##install-folder");
  // Acts on the next item submitted, so it has to stay ahead of InputText.
  if (focus_just_arrived(id) && !locked) ImGui::SetKeyboardFocusHere();
  note_shown_text(options.folder_text);

  ImGui::PushFont(body_font());
  // The padding gives the field its height: with a 36-point control and 14-point text it is (36 -
  // 14) / 2 = 11 points above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(kFieldMargin, (kControlHeight - kBodyTextSize) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, kFieldRadius);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, colours.field);
  ImGui::PushStyleColor(ImGuiCol_Text, locked ? colours.text_muted : colours.text);
  ImGui::SetNextItemWidth(width);
  // Tab is ours (focus.hpp); the toolkit's own tabbing would fight it.
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue;
  if (locked) flags |= ImGuiInputTextFlags_ReadOnly;
  // The string's storage holds capacity() characters and a terminator, hence the + 1. Text that
  // outgrows it goes through grow_text. With EnterReturnsTrue the result reports Enter, not every
  // edit.
  const bool entered = ImGui::InputText("##install-folder", options.folder_text.data(),
                                        options.folder_text.capacity() + 1, flags, grow_text, &options.folder_text);
  ImGui::PopItemFlag();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  ImGui::PopFont();

  // This and the later IsItem and GetItemRect calls ask about the last item submitted, so no other
  // item may come between InputText and the end of this function.
  if (ImGui::IsItemActivated()) give_focus(id);
  const bool focused = take_part_in_focus(id);
  // Text set through accessibility replaces the field's as typing would; the
  // field lets go of its own copy so it shows the new text.
  if (auto request = take_access_request(id); request && !locked) {
    if (ImGui::GetActiveID() == id) ImGui::ClearActiveID();
    options.folder_text = std::move(request->value);
  }
  describe_for_access({.id = id, .role = AccessRole::Edit, .name = std::string(tr(Text::InstallInLabel)),
                       .value = options.folder_text, .rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                       .focusable = true, .focused = focused, .read_only = locked});
  // Tab moved focus on while the field was being edited.
  if (!focused && ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  const ImRect frame(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  draw_outline(*ImGui::GetWindowDrawList(), frame, focused ? colours.focus : colours.border, kFieldRadius, 1.0f);
  // Enter settles the text as leaving the field does; the field lets go of
  // its own copy first, or it would write the old text back.
  if (entered && ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  // When no folder comes back, the text stays as typed. The description above was made before this
  // step, so accessibility gets the resolved folder on the next frame.
  if ((entered || ImGui::IsItemDeactivated()) && !locked) {
    if (const auto folder = resolve_install_folder(options)) options.folder_text = *folder;
  }
}

}  // namespace

void folder_row(float right_edge, InstallOptions& options, bool locked, void* native_window) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 start = window->DC.CursorPos;
  const float middle = start.y + kControlHeight * 0.5f;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;

  const std::string_view label = tr(Text::InstallInLabel);
  const std::string_view change = tr(Text::ChangeButton);
  note_shown_text(label);
  const float label_width = text_width(label, kBodyTextSize);
  window->DrawList->AddText(body_font(), kBodyTextSize, ImVec2(start.x, text_top(middle)), palette().text_muted,
                            label.data(), label.data() + label.size());
  const float field_left = start.x + label_width + spacing;
  // Holds the button's width and the gap before it. If the button takes 90 points and the gap 8,
  // this is 98: the field ends 98 points short of right_edge and the button starts 90 short of it.
  // A locked row gives all of that to the field.
  const float button_space = locked ? 0.0f : text_width(change, kBodyTextSize) + kButtonPadding + spacing;

  window->DC.CursorPos = ImVec2(field_left, start.y);
  // At least 1, because the toolkit takes a width of zero as its default and a negative one as a
  // distance from the right edge.
  folder_field(ImMax(right_edge - field_left - button_space, 1.0f), options, locked);

  if (!locked) {
    window->DC.CursorPos = ImVec2(right_edge - (button_space - spacing), start.y);
    if (button(change, false).clicked) {
      // If no folder is picked, the text is left alone.
      if (const auto picked = os::pick_folder(options.folder_text, native_window)) {
        options.folder_text = install::choose_install_folder(*picked);
      }
    }
  }
  // The label was drawn without submitting an item, and the field and button moved the cursor
  // their own way. Setting it here makes the row exactly kControlHeight high, with no item spacing
  // below.
  window->DC.CursorPos = ImVec2(start.x, start.y + kControlHeight);
}

void shortcut_checkbox(InstallOptions& options) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const std::string_view label = tr(Text::ShortcutLabel);
  note_shown_text(label);
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  const ImVec2 start = window->DC.CursorPos;
  // Covers the label as well as the box, so a click on either flips the option.
  const ImRect control(start, start + ImVec2(text_width(label, kBodyTextSize) + kCheckboxLabelOffset,
                                             kCheckboxHeight));
  ImGui::ItemSize(control);
  // ItemSize has already advanced the layout, so a clipped checkbox still takes its space; it only
  // skips input, focus and its description for this frame.
  if (!ImGui::ItemAdd(control, id)) return;
  bool hovered = false;
  bool held = false;
  bool flipped = ImGui::ButtonBehavior(control, id, &hovered, &held);
  const bool focused = take_part_in_focus(id);
  // A mouse click leaves the other two unasked, so one frame flips the option at most once. Any
  // accessibility request counts as a flip, whatever value it carries.
  flipped = flipped || activated_by_keyboard(id) || take_access_request(id).has_value();
  if (flipped) options.desktop_shortcut = !options.desktop_shortcut;
  describe_for_access({.id = id, .role = AccessRole::CheckBox, .name = std::string(label), .rect = control,
                       .focusable = true, .focused = focused, .checked = options.desktop_shortcut});

  const Palette& colours = palette();
  ImDrawList& painter = *window->DrawList;
  const float middle = control.GetCenter().y;
  // Snapped so the fill and the tick start on whole pixels: at 150 % a left edge at 10.3 points is
  // pixel 15.45, which rounds to 15, or 10 points.
  const ImRect box = snap_to_pixels(ImRect(ImVec2(control.Min.x, middle - kBoxSize * 0.5f),
                                           ImVec2(control.Min.x + kBoxSize, middle + kBoxSize * 0.5f)));
  if (options.desktop_shortcut) {
    painter.AddRectFilled(box.Min, box.Max, colours.accent, kBoxRadius);
    ImVec2 points[3];
    for (int i = 0; i < 3; ++i) points[i] = box.Min + kCheckPoints[i];
    painter.AddPolyline(points, 3, colours.on_accent, 0, kCheckWidth);
  } else {
    painter.AddRectFilled(box.Min, box.Max, colours.field, kBoxRadius);
    draw_outline(painter, box, hovered ? colours.text_muted : colours.border, kBoxRadius, 1.0f);
  }
  if (focused) draw_focus_ring(painter, box);
  painter.AddText(body_font(), kBodyTextSize, ImVec2(control.Min.x + kCheckboxLabelOffset, text_top(middle)),
                  colours.text, label.data(), label.data() + label.size());
}

}  // namespace tolva::ui
