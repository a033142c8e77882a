// What assistive technology is told about the window. Each frame the controls
// describe themselves here: what they are, their name, state and value, and
// where they lie. The window shell serves the last whole frame to the
// platform's accessibility interfaces and hands their requests (press a
// button, flip the checkbox, set the folder text) back to the controls, which
// act on them in the next frame exactly as on a click or typing. The screens
// stay free of any platform's accessibility API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

enum class AccessRole : std::uint8_t { Button, CheckBox, Edit, ProgressBar, Heading, Text };

struct AccessNode {
  ImGuiID id = 0;             // a text's id is its place among the frame's texts, not its words
  AccessRole role = AccessRole::Text;
  std::string name;
  std::string value;          // the field's text
  std::string automation_id;  // stable across frames and languages where a client needs one
  ImRect rect;                // in points, in the window's client area
  bool enabled = true;
  bool focusable = false;
  bool focused = false;
  bool checked = false;
  bool read_only = false;
  float range_value = 0;      // the progress bar's fraction, 0 to 1
  int heading_level = 0;
  bool live = false;          // a status read out once, unasked, when its words change
};

// Called once a frame before the controls and once after them.
void begin_access_frame();
void end_access_frame();

// A control of this frame; a frame's controls are served in reading order.
void describe_for_access(AccessNode node);

// The last whole frame's controls.
const std::vector<AccessNode>& accessible_nodes();
// Changes whenever the set of controls changes (another screen, a control
// added or gone), so the shell can say the structure changed. A text whose
// words change in place (the download figures) is the same element renamed.
std::uint64_t access_structure_version();

enum class AccessAction : std::uint8_t { Invoke, Toggle, SetValue };
struct AccessRequest {
  ImGuiID id = 0;
  AccessAction action = AccessAction::Invoke;
  std::string value;
};

// From the shell; false when no control of the last frame has that id or the
// action doesn't suit its role (a disabled control takes none).
bool request_access_action(AccessRequest request);
// For the control itself: the request waiting for it, taken once.
std::optional<AccessRequest> take_access_request(ImGuiID id);

}  // namespace tolva::ui
