#include "ui/window/focus.hpp"

#include <algorithm>
#include <vector>

#include "ui/access/reading_order.hpp"

namespace tolva::ui {
namespace {

struct Focusable {
  ImGuiID id;
  ImRect rect;  // where it lies, for reading order
};

struct FocusState {
  std::vector<Focusable> chain;     // this frame's focusable controls
  ImGuiID focused = 0;
  ImGuiID arrived = 0;              // moved here by Tab in the last frame
  bool any_registered_click = false;
  ImGuiContext* context = nullptr;  // whose frames these are
  int frame = -1;
  int screen = -1;                  // the last frame's screen
  bool screen_opened = false;       // this frame's screen differs from the last
  ImGuiID default_button = 0;       // this frame's
};

FocusState g_focus;

// Activation waits for a fresh press: a held key acts once. Tab repeats, as
// it does everywhere else.
bool key_pressed(ImGuiKey key, bool repeat = false) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

}  // namespace

void begin_focus_frame(int screen) {
  // A new toolkit context is a new window: nothing in it has focus yet. (A
  // new context may reuse an old one's address, but its frames start again.)
  ImGuiContext* context = ImGui::GetCurrentContext();
  const int frame = ImGui::GetFrameCount();
  if (g_focus.context != context || frame < g_focus.frame) g_focus = FocusState{.context = context};
  g_focus.frame = frame;
  g_focus.chain.clear();
  g_focus.any_registered_click = false;
  g_focus.screen_opened = screen != g_focus.screen;
  g_focus.screen = screen;
  g_focus.default_button = 0;
}

void end_focus_frame() {
  // A click on nothing focusable takes focus away, as on any other window.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !g_focus.any_registered_click) g_focus.focused = 0;
  g_focus.arrived = 0;
  // What had focus on the screen before has gone with it.
  if (g_focus.screen_opened) g_focus.focused = g_focus.default_button;
  if (!key_pressed(ImGuiKey_Tab, true) || g_focus.chain.empty()) return;
  auto& chain = g_focus.chain;
  sort_in_reading_order(chain, [](const Focusable& f) { return f.rect; });
  const auto at = std::find_if(chain.begin(), chain.end(), [](const Focusable& f) { return f.id == g_focus.focused; });
  const bool backwards = ImGui::GetIO().KeyShift;
  std::size_t next = 0;
  if (at == chain.end()) {
    next = backwards ? chain.size() - 1 : 0;
  } else {
    const std::size_t index = static_cast<std::size_t>(at - chain.begin());
    next = backwards ? (index + chain.size() - 1) % chain.size() : (index + 1) % chain.size();
  }
  g_focus.focused = chain[next].id;
  g_focus.arrived = chain[next].id;
}

bool take_part_in_focus(ImGuiID id) {
  g_focus.chain.push_back({id, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsItemHovered()) {
    g_focus.focused = id;
    g_focus.any_registered_click = true;
  }
  return g_focus.focused == id;
}

void give_focus(ImGuiID id) {
  g_focus.focused = id;
  g_focus.any_registered_click = true;
}

void move_focus(ImGuiID id) {
  g_focus.focused = id;
  g_focus.arrived = id;
}

bool has_focus(ImGuiID id) { return g_focus.focused == id; }

bool focus_just_arrived(ImGuiID id) { return g_focus.arrived == id; }

void mark_default(ImGuiID id) { g_focus.default_button = id; }

bool activated_as_default(ImGuiID id) {
  if (g_focus.focused != 0 || g_focus.screen_opened) return false;
  return g_focus.default_button == id && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter));
}

bool escape_pressed() { return key_pressed(ImGuiKey_Escape); }

bool activated_by_keyboard(ImGuiID id) {
  return has_focus(id) && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter) ||
                           key_pressed(ImGuiKey_Space));
}

}  // namespace tolva::ui
