// The pixel art at display scales where an art pixel is no whole number of
// device pixels. At 125 % an art pixel is 2.5 pixels: sampled nearest, its
// columns come out 2 and 3 pixels wide by turns and the creatures shimmer as
// they move. There each piece of art (the scene, the farmer) is drawn on a
// layer of its own at the next whole multiple (3 pixels an art pixel) and the
// layer reduced into the window with linear filtering: every art pixel covers
// the same width, blended only at its edges, which stay sharp. Where an art
// pixel is a whole number of pixels (100 %, 150 %, 200 %) the art goes
// straight into the window, nearest.
// The renderer owns each layer's picture; this keeps their drawing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

class SceneLayers {
 public:
  // Before each frame, with the display's pixels per point.
  void begin_frame(float scale);

  // Device pixels an art pixel covers on a layer; 0 while the art is drawn
  // straight into the window.
  int multiple() const { return multiple_; }

  // The layer that the next `painter` call opens, counted from 0 each frame.
  std::size_t next() const { return used_; }

  // A layer's size in pixels for an area of the window in points.
  ImVec2 pixel_size(const ImRect& area) const;

  // A layer's picture as the renderer made it. Its pixels are premultiplied
  // (the art's are, and it starts clear), so the window shows it through a
  // callback that blends premultiplied colour and keeps the renderer's linear
  // sampling. Rows stored bottom up (OpenGL's) are drawn flipped.
  struct Picture {
    ImTextureID texture = nullptr;
    bool bottom_up = false;
    ImDrawCallback blend = nullptr;
    void* blend_data = nullptr;
  };

  // Opens the next layer for an area of the window: puts its picture into
  // the window's painter in the area's place (moved onto whole pixels) and
  // returns the layer's own painter, in the window's points.
  ImDrawList& painter(ImDrawList& window, const ImRect& area, const Picture& picture);

  // After the frame: how many layers it opened, and what each holds, in its
  // own pixels, for the renderer to draw into its picture.
  std::size_t used() const { return used_; }
  ImDrawData& draw_data(std::size_t layer);

 private:
  struct Layer {
    std::unique_ptr<ImDrawList> list;
    ImDrawList* lists[1] = {nullptr};
    ImRect area;
    ImDrawData data;
  };

  float scale_ = 1.0f;
  int multiple_ = 0;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace tolva::ui
