// The two controls of the welcome screen that carry the install options:
// the folder row (label, text field, "Change…") and the desktop-shortcut
// checkbox.
#pragma once

#include <imgui.h>

#include "ui/core/install_options.hpp"

namespace tolva::ui {

inline constexpr float kCheckboxHeight = 22.0f;

// A row 36 points high at the layout's cursor, as wide as the content. When
// the field loses focus its text is resolved and, if it names a folder,
// replaced by that folder. Locked (repair) rows can't be edited and have no
// "Change…" button.
void folder_row(float right_edge, InstallOptions& options, bool locked, void* native_window);

// The checkbox at the layout's cursor, centred on a row 36 points high.
void shortcut_checkbox(InstallOptions& options);

}  // namespace tolva::ui
