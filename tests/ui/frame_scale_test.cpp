/*
 * Checks that a user interface laid out in points lands on whole pixels once it is scaled for the
 * display. Apart from the first test, which feeds plain ImGui structures through both conversions,
 * the tests set a scale on a headless window, build a frame in points, have draw_data_to_pixels
 * convert that frame in place, and then measure its vertices. The order matters: the scale is set
 * before the frame is built, and every new frame needs its own conversion before positions can be
 * read as pixels.
 */
#include "ui/shell/frame_scale.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "support/headless_window.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/pixel_grid.hpp"

namespace tolva::ui {
namespace {

TEST(FrameScale, InputComesDownToPointsAndDrawingGoesUpToPixels) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(960, 800);
  io.MousePos = ImVec2(150, 75);
  // Input is divided by the scale: 960 / 1.25 = 768 and 800 / 1.25 = 640 for the display, 150 /
  // 1.25 = 120 and 75 / 1.25 = 60 for the pointer.
  input_to_points(1.25f);
  EXPECT_EQ(io.DisplaySize, ImVec2(768, 640));
  EXPECT_EQ(io.MousePos, ImVec2(120, 60));
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // the pointer is outside the window
  input_to_points(1.5f);
  EXPECT_FALSE(ImGui::IsMousePosValid(&io.MousePos));

  ImDrawList list(ImGui::GetDrawListSharedData());
  // A draw list made outside a frame starts with no draw command; this reset adds the first one,
  // which the clip rectangle and the fill below write into.
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(768, 640));
  list.AddRectFilled(ImVec2(10, 20), ImVec2(30, 40), IM_COL32_WHITE);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplaySize = ImVec2(768, 640);
  // Drawing is multiplied instead: corner (10, 20) goes to (15, 30) and the clip's right edge from
  // 768 to 1152. The clip rectangles must grow with the vertices, or they would cut off the
  // enlarged drawing.
  draw_data_to_pixels(data, 1.5f);
  // The box starts at a real vertex because a default rectangle would pull the origin into the
  // bounds.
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

namespace tolva::ui {
namespace {

using testing::HeadlessWindow;

constexpr float kScales[] = {1.0f, 1.25f, 1.5f, 2.0f};

// The tolerance absorbs float error from multiplying positions by the scale.
bool whole(float pixels) { return std::abs(pixels - std::round(pixels)) < 1e-3f; }
bool on_pixel_middle(float pixels) { return whole(pixels - 0.5f); }

App welcome_app() {
  App app = make_app(RunStart{RunMode::Install, ""}, "https://127.0.0.1:9/", std::make_shared<SetupState>());
  app.options.folder_text = "/home/ada/.local/share/Tolva";
  return app;
}

// The vertices of one colour, fully opaque, in every list of a frame.
std::vector<ImVec2> opaque_vertices(const ImDrawData& data, ImU32 colour) {
  std::vector<ImVec2> found;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& vertex : data.CmdLists[i]->VtxBuffer) {
      // The whole packed colour is compared, alpha included, so the transparent fringe vertices of
      // an anti-aliased line are left out unless the caller asks for that colour with its alpha
      // cleared.
      if (vertex.col == colour) found.push_back(vertex.pos);
    }
  }
  return found;
}

TEST(FrameScale, TextSitsOnWholePixelRowsAtEveryScale) {
  for (const float scale : kScales) {
    SCOPED_TRACE(scale);
    HeadlessWindow window(welcome_app());
    window.set_scale(scale);
    window.frames(2);
    ImDrawData& data = window.frame();
    draw_data_to_pixels(data, scale);
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int glyph_corners = 0;
    for (int i = 0; i < data.CmdListsCount; ++i) {
      const ImDrawList& list = *data.CmdLists[i];
      for (const ImDrawCmd& command : list.CmdBuffer) {
        // Glyphs are drawn from the font atlas, so callbacks and commands with another texture are
        // passed over.
        if (command.UserCallback != nullptr || command.TextureId != atlas.TexID) continue;
        for (unsigned e = 0; e < command.ElemCount; ++e) {
          const ImDrawVert& vertex = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + e]];
          // ImGui also draws solid shapes from the atlas, using its white pixel; vertices with
          // that texture coordinate are not text.
          if (vertex.uv.x == atlas.TexUvWhitePixel.x && vertex.uv.y == atlas.TexUvWhitePixel.y) continue;
          // Counted per index rather than per vertex: a glyph's two triangles add six, so the
          // limit below stands for more than 100 glyphs.
          ++glyph_corners;
          EXPECT_TRUE(whole(vertex.pos.y)) << "a glyph's edge at row " << vertex.pos.y;
        }
      }
    }
    // The heading, the description, the labels and the field's text.
    EXPECT_GT(glyph_corners, 100 * 6);
  }
}

TEST(FrameScale, SeparatorUnderTheSceneIsOnePixelRow) {
  for (const float scale : kScales) {
    SCOPED_TRACE(scale);
    HeadlessWindow window(welcome_app());
    window.set_scale(scale);
    ImDrawData& data = window.frame();
    draw_data_to_pixels(data, scale);
    int rules = 0;
    for (const testing::Shape& shape : HeadlessWindow::shapes(data)) {
      // The colour alone could match other shapes, so the width must also reach across the
      // 768-point window, less half a pixel for rounding.
      if (shape.colour != palette().line || shape.box.GetWidth() < 768 * scale - 0.5f) continue;
      ++rules;
      // At 1.25 the rule runs from row 540 to 541. It stays one pixel high at scale 2 as well,
      // where a 1-point outline becomes two.
      EXPECT_EQ(shape.box.Min.y, 432 * scale);
      EXPECT_EQ(shape.box.Max.y, 432 * scale + 1);
    }
    // Without this count the test would pass when no shape matched the filter.
    EXPECT_EQ(rules, 1);
  }
}

// Outlines of fields, boxes and buttons, and the focus ring: each straight
// side on whole pixel rows and columns, as wide as a whole number of pixels.
TEST(FrameScale, OutlinesLieOnWholePixels) {
  // In points, and off the grid at every scale tested: at 1.25 the left edge falls at 125.375
  // pixels, so drawing has to snap it.
  const ImRect fractional(ImVec2(100.3f, 200.7f), ImVec2(180.2f, 236.1f));
  const ImU32 colour = IM_COL32(1, 2, 3, 255);
  struct Case {
    float scale;
    float stroke;  // pixels, for 1 point
  };
  for (const Case c : {Case{1.0f, 1}, Case{1.25f, 1}, Case{1.5f, 1}, Case{2.0f, 2}}) {
    SCOPED_TRACE(c.scale);
    HeadlessWindow window(welcome_app());
    window.set_scale(c.scale);
    ImDrawData& data = window.frame([&] { draw_outline(*ImGui::GetWindowDrawList(), fractional, colour, 0, 1.0f); });
    draw_data_to_pixels(data, c.scale);
    const std::vector<ImVec2> corners = opaque_vertices(data, colour);
    ASSERT_FALSE(corners.empty());
    ImRect box(corners[0], corners[0]);
    // A side's quad ends at the path's corners, half the stroke in; across
    // the side it lies on whole pixels.
    for (const ImVec2& corner : corners) {
      EXPECT_TRUE(whole(corner.x) || whole(corner.y)) << corner.x << ", " << corner.y;
      box.Add(corner);
    }
    EXPECT_TRUE(whole(box.Min.x) && whole(box.Min.y) && whole(box.Max.x) && whole(box.Max.y));
    // Snapping may move an edge by half a pixel at most; with the whole-pixel check above, 125.375
    // can only become 125.
    EXPECT_NEAR(box.Min.x, fractional.Min.x * c.scale, 0.5f);
    EXPECT_NEAR(box.Max.y, fractional.Max.y * c.scale, 0.5f);
    // The inner edge of the top side is the stroke's width below the outer.
    bool inner_edge = false;
    for (const ImVec2& corner : corners) inner_edge |= std::abs(corner.y - (box.Min.y + c.stroke)) < 1e-3f;
    EXPECT_TRUE(inner_edge);

    // The outlines on the screen itself, rounded: their straight sides bound them.
    for (const ImU32 outline : {palette().border}) {
      int shapes = 0;
      for (const testing::Shape& shape : HeadlessWindow::shapes(data)) {
        if (shape.colour != outline) continue;
        ++shapes;
        EXPECT_TRUE(whole(shape.box.Min.x) && whole(shape.box.Min.y) && whole(shape.box.Max.x) &&
                    whole(shape.box.Max.y))
            << shape.box.Min.x << ", " << shape.box.Min.y << " to " << shape.box.Max.x << ", " << shape.box.Max.y;
      }
      // The folder field and "Change…" (the checkbox is ticked).
      EXPECT_GE(shapes, 2);
    }

    // The ring, 2 points wide, 3 points out.
    const ImRect control(ImVec2(300.4f, 500.2f), ImVec2(410.9f, 536.6f));
    // A new frame replaces the window's draw data, so the outline's frame is not read after this
    // point.
    ImDrawData& ring = window.frame([&] { draw_focus_ring(*ImGui::GetWindowDrawList(), control); });
    draw_data_to_pixels(ring, c.scale);
    const std::vector<ImVec2> ring_corners = opaque_vertices(ring, palette().focus);
    ASSERT_FALSE(ring_corners.empty());
    ImRect ring_box(ring_corners[0], ring_corners[0]);
    for (const ImVec2& corner : ring_corners) ring_box.Add(corner);
    EXPECT_TRUE(whole(ring_box.Min.x) && whole(ring_box.Min.y) && whole(ring_box.Max.x) && whole(ring_box.Max.y));
    // The stroke is rounded down to whole pixels: 2 at scale 1.25 (from 2.5), 3 at 1.5 and 4 at 2.
    const float ring_stroke = std::floor(2 * c.scale);
    bool ring_inner_edge = false;
    for (const ImVec2& corner : ring_corners) {
      ring_inner_edge |= std::abs(corner.y - (ring_box.Min.y + ring_stroke)) < 1e-3f;
    }
    EXPECT_TRUE(ring_inner_edge);
    // Measured to the middle of the stroke. At 1.5 the target is 497.2 * 1.5 = 745.8, with 1.25
    // pixels of slack: half a pixel plus half a point.
    EXPECT_NEAR(ring_box.Min.y + ring_stroke * 0.5f, (control.Min.y - 3) * c.scale, 0.5f + 0.5f * c.scale);
  }
}

// With anti-aliasing, as the window draws, a 1-px line has its middle on the
// middle of a pixel and a fringe one pixel wide: exactly one row shows it.
TEST(FrameScale, AntiAliasedHairlineCoversOnePixel) {
  const ImRect fractional(ImVec2(100.3f, 200.7f), ImVec2(180.2f, 236.1f));
  const ImU32 colour = IM_COL32(1, 2, 3, 255);
  for (const float scale : {1.25f, 1.5f}) {
    SCOPED_TRACE(scale);
    HeadlessWindow window(welcome_app());
    window.set_scale(scale);
    // ImGui copies this style flag to its draw lists when a frame begins, so it has to be set
    // before the frame.
    ImGui::GetStyle().AntiAliasedLines = true;
    ImDrawData& data = window.frame([&] {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      // Has to come before the outline, as ImGui fixes the fringe's width while it emits the
      // vertices.
      use_pixel_fringe(painter);
      draw_outline(painter, fractional, colour, 0, 1.0f);
    });
    draw_data_to_pixels(data, scale);
    const std::vector<ImVec2> middle = opaque_vertices(data, colour);
    // A thin anti-aliased line has one opaque vertex per path point, hence four for a closed
    // rectangle.
    ASSERT_EQ(middle.size(), 4u);
    for (const ImVec2& corner : middle) {
      EXPECT_TRUE(on_pixel_middle(corner.x) && on_pixel_middle(corner.y)) << corner.x << ", " << corner.y;
    }
    const std::vector<ImVec2> fringe = opaque_vertices(data, colour & ~IM_COL32_A_MASK);
    ASSERT_FALSE(fringe.empty());
    for (const ImVec2& corner : fringe) {
      float nearest = FLT_MAX;
      // The larger of the two axis distances is used because a fringe corner is offset along both
      // axes: one pixel each way counts as 1, not 1.41. With a middle at 125.5 the fringe fades
      // out at 124.5 and 126.5, the middles of the neighbouring pixels.
      for (const ImVec2& m : middle) nearest = ImMin(nearest, ImMax(std::abs(corner.x - m.x), std::abs(corner.y - m.y)));
      EXPECT_NEAR(nearest, 1.0f, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace tolva::ui
