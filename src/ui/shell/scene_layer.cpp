/*
 * Sizes, places and scales the layers that the art needs when its pixels don't fit the display's.
 * begin_frame picks the multiple and rewinds the layer count; each painter call then opens the
 * next layer, shows its picture in the window and hands out an emptied draw list in points. After
 * the frame, draw_data turns such a list into pixels for the renderer. Layers are kept from frame
 * to frame and reused in order.
 */
#include "ui/shell/scene_layer.hpp"

#include <cmath>

namespace tolva::ui {
namespace {

// The art draws each of its pixels as two by two points.
constexpr float kPointsPerArtPixel = 2.0f;
// A scale whose art pixel is this close to whole pixels counts as whole.
constexpr float kWhole = 1e-3f;

}  // namespace

void SceneLayers::begin_frame(float scale) {
  scale_ = scale;
  const float art_pixel = kPointsPerArtPixel * scale;
  // At scale 1.75 an art pixel is 3.5 pixels, so the multiple is 4; at 1.5 it is 3, already whole,
  // so 0.
  multiple_ = std::abs(art_pixel - std::round(art_pixel)) < kWhole ? 0 : static_cast<int>(std::ceil(art_pixel));
  used_ = 0;
}

ImVec2 SceneLayers::pixel_size(const ImRect& area) const {
  const float per_point = static_cast<float>(multiple_) / kPointsPerArtPixel;
  return ImVec2(std::round(area.GetWidth() * per_point), std::round(area.GetHeight() * per_point));
}

ImDrawList& SceneLayers::painter(ImDrawList& window, const ImRect& area, const Picture& picture) {
  // Layers are held by pointer, so references handed out earlier stay good when the vector grows.
  if (used_ == layers_.size()) layers_.push_back(std::make_unique<Layer>());
  Layer& layer = *layers_[used_++];
  if (!layer.list) layer.list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  // Shown off the pixel grid, the reduction would blend every edge over two
  // pixels.
  const ImVec2 on_grid(std::round(area.Min.x * scale_) / scale_, std::round(area.Min.y * scale_) / scale_);
  if (picture.blend != nullptr) window.AddCallback(picture.blend, picture.blend_data);
  window.AddImage(picture.texture, on_grid, on_grid + area.GetSize(), ImVec2(0, picture.bottom_up ? 1.0f : 0.0f),
                  ImVec2(1, picture.bottom_up ? 0.0f : 1.0f));
  if (picture.blend != nullptr) window.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  layer.list->_ResetForNewFrame();
  layer.list->PushClipRect(area.Min, area.Max);
  layer.list->PushTextureID(ImGui::GetIO().Fonts->TexID);
  layer.area = area;
  return *layer.list;
}

ImDrawData& SceneLayers::draw_data(std::size_t index) {
  Layer& layer = *layers_.at(index);
  const float per_point = static_cast<float>(multiple_) / kPointsPerArtPixel;
  // Scales the vertices in place, so call this once per layer and frame: a second call would scale
  // them again.
  for (ImDrawVert& vertex : layer.list->VtxBuffer) {
    vertex.pos = ImVec2(vertex.pos.x * per_point, vertex.pos.y * per_point);
  }
  layer.lists[0] = layer.list.get();
  ImDrawData& data = layer.data;
  data.Clear();
  data.Valid = true;
  data.CmdLists = layer.lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = layer.list->VtxBuffer.Size;
  data.TotalIdxCount = layer.list->IdxBuffer.Size;
  data.DisplayPos = ImVec2(layer.area.Min.x * per_point, layer.area.Min.y * per_point);
  data.DisplaySize = pixel_size(layer.area);
  data.FramebufferScale = ImVec2(1, 1);
  data.ScaleClipRects(ImVec2(per_point, per_point));
  return data;
}

}  // namespace tolva::ui
