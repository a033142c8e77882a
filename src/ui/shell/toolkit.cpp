#include "ui/shell/toolkit.hpp"

#include <imgui.h>

#include "os/desktop.hpp"
#include "ui/window/theme.hpp"

namespace tolva::ui {

void create_toolkit_context() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  apply_theme();
  follow_system_theme();
}

void follow_system_theme() {
  // A system that gives no answer about its theme counts as light.
  set_theme_in_force(os::apps_use_light_theme().value_or(true) ? Theme::Light : Theme::Dark);
  set_high_contrast(os::high_contrast_colours());
}

}  // namespace tolva::ui
