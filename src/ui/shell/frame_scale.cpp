#include "ui/shell/frame_scale.hpp"

namespace tolva::ui {

void input_to_points(float scale) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
  io.DisplayFramebufferScale = ImVec2(1, 1);
  if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
}

void draw_data_to_pixels(ImDrawData& draw_data, float scale) {
  if (scale == 1.0f) return;
  for (int i = 0; i < draw_data.CmdListsCount; ++i) {
    ImDrawList& list = *draw_data.CmdLists[i];
    for (ImDrawVert& vertex : list.VtxBuffer) vertex.pos = ImVec2(vertex.pos.x * scale, vertex.pos.y * scale);
  }
  draw_data.ScaleClipRects(ImVec2(scale, scale));
  draw_data.DisplayPos = ImVec2(draw_data.DisplayPos.x * scale, draw_data.DisplayPos.y * scale);
  draw_data.DisplaySize = ImVec2(draw_data.DisplaySize.x * scale, draw_data.DisplaySize.y * scale);
}

}  // namespace tolva::ui
