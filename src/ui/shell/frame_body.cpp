#include "ui/shell/frame_body.hpp"

#include "ui/shell/frame_scale.hpp"

namespace tolva::ui {

ImDrawData& build_frame(WindowClient& client, ShellTextures& textures, float scale, FrameWatcher* watcher) {
  input_to_points(scale);
  textures.begin_frame(scale);
  ImGui::NewFrame();
  client.frame();
  ImGui::Render();
  if (watcher != nullptr) watcher->after_render();
  textures.draw_layers();
  ImDrawData* draw_data = ImGui::GetDrawData();
  draw_data_to_pixels(*draw_data, scale);
  return *draw_data;
}

}  // namespace tolva::ui
