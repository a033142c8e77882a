#include "ui/shell/frame_scale.hpp"

#include <gtest/gtest.h>

#include <cfloat>

#include "support/headless_window.hpp"

namespace tolva::ui {
namespace {

TEST(FrameScale, InputComesDownToPointsAndDrawingGoesUpToPixels) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(960, 800);
  io.MousePos = ImVec2(150, 75);
  input_to_points(1.25f);
  EXPECT_EQ(io.DisplaySize, ImVec2(768, 640));
  EXPECT_EQ(io.MousePos, ImVec2(120, 60));
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // the pointer is outside the window
  input_to_points(1.5f);
  EXPECT_FALSE(ImGui::IsMousePosValid(&io.MousePos));

  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(768, 640));
  list.AddRectFilled(ImVec2(10, 20), ImVec2(30, 40), IM_COL32_WHITE);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplaySize = ImVec2(768, 640);
  draw_data_to_pixels(data, 1.5f);
  ImRect box(list.VtxBuffer[0].pos, list.VtxBuffer[0].pos);
  for (const ImDrawVert& vertex : list.VtxBuffer) box.Add(vertex.pos);
  EXPECT_EQ(box.Min, ImVec2(15, 30));
  EXPECT_EQ(box.Max, ImVec2(45, 60));
  EXPECT_EQ(list.CmdBuffer[0].ClipRect.z, 1152.0f);
  EXPECT_EQ(list.CmdBuffer[0].ClipRect.w, 960.0f);
  EXPECT_EQ(data.DisplaySize, ImVec2(1152, 960));
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tolva::ui
