/*
 * Keeps the keyboard focus of the window's controls, by id, in one state for the whole process. In
 * each frame begin_focus_frame empties the chain, controls join it in the order they call
 * take_part_in_focus, and end_focus_frame then drops the focus or moves it on Tab.
 */
#include "ui/focus.hpp"

#include <algorithm>
#include <vector>

namespace tolva::ui {
namespace {

struct FocusState {
  std::vector<ImGuiID> chain;       // this frame's focusable controls, in order
  // Zero means that no control has the focus.
  ImGuiID focused = 0;
  ImGuiID arrived = 0;              // moved here by Tab in the last frame
  bool any_registered_click = false;
};

FocusState g_focus;

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

}  // namespace

void begin_focus_frame() {
  g_focus.chain.clear();
  g_focus.any_registered_click = false;
}

void end_focus_frame() {
  // A click on nothing focusable takes focus away, as on any other window.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !g_focus.any_registered_click) g_focus.focused = 0;
  g_focus.arrived = 0;
  if (!key_pressed(ImGuiKey_Tab) || g_focus.chain.empty()) return;
  const auto& chain = g_focus.chain;
  const auto at = std::find(chain.begin(), chain.end(), g_focus.focused);
  const bool backwards = ImGui::GetIO().KeyShift;
  std::size_t next = 0;
  // With no focused control in this frame's chain, Tab enters at the first and Shift+Tab at the
  // last.
  if (at == chain.end()) {
    next = backwards ? chain.size() - 1 : 0;
  } else {
    const std::size_t index = static_cast<std::size_t>(at - chain.begin());
    // Adding the size first keeps the unsigned index from going below zero: of 3 controls,
    // backwards from 0 gives (0 + 3 - 1) % 3 = 2.
    next = backwards ? (index + chain.size() - 1) % chain.size() : (index + 1) % chain.size();
  }
  g_focus.focused = chain[next];
  g_focus.arrived = chain[next];
}

// Call it right after the control's ImGui item, since IsItemHovered asks about the last one.
bool take_part_in_focus(ImGuiID id) {
  g_focus.chain.push_back(id);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsItemHovered()) {
    g_focus.focused = id;
    g_focus.any_registered_click = true;
  }
  return g_focus.focused == id;
}

void give_focus(ImGuiID id) {
  g_focus.focused = id;
  // Counts as a click on a control, or end_focus_frame would take the focus away again in a frame
  // with a click.
  g_focus.any_registered_click = true;
}

bool has_focus(ImGuiID id) { return g_focus.focused == id; }

bool focus_just_arrived(ImGuiID id) { return g_focus.arrived == id; }

bool activated_by_keyboard(ImGuiID id) {
  return has_focus(id) && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter) ||
                           key_pressed(ImGuiKey_Space));
}

}  // namespace tolva::ui
