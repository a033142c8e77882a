#include "ui/shell/frame_scale.hpp"

#include <cmath>

#include "ui/window/pixel_grid.hpp"

namespace tolva::ui {
namespace {

// Glyphs are the font texture's quads that sample neither its white pixel
// (fills) nor its baked lines.
class GlyphTest {
 public:
  explicit GlyphTest(const ImFontAtlas& atlas) : white_(atlas.TexUvWhitePixel) {
    lines_ = ImVec4(atlas.TexUvLines[0].x, atlas.TexUvLines[0].y, atlas.TexUvLines[0].z, atlas.TexUvLines[0].w);
    for (const ImVec4& line : atlas.TexUvLines) {
      lines_.x = ImMin(lines_.x, ImMin(line.x, line.z));
      lines_.y = ImMin(lines_.y, ImMin(line.y, line.w));
      lines_.z = ImMax(lines_.z, ImMax(line.x, line.z));
      lines_.w = ImMax(lines_.w, ImMax(line.y, line.w));
    }
  }
  bool operator()(const ImVec2& uv) const {
    if (uv.x == white_.x && uv.y == white_.y) return false;
    return !(uv.x >= lines_.x && uv.x <= lines_.z && uv.y >= lines_.y && uv.y <= lines_.w);
  }

 private:
  ImVec2 white_;
  ImVec4 lines_;
};

// The toolkit writes each glyph as four vertices in a row, top edge first;
// the whole quad moves so that its top lands on a pixel row.
void snap_glyphs(ImDrawList& list, const GlyphTest& is_glyph, ImTextureID font_texture) {
  for (const ImDrawCmd& command : list.CmdBuffer) {
    if (command.UserCallback != nullptr || command.TextureId != font_texture) continue;
    // Glyph quads are whole within one command; find their vertices through
    // the indices, which the toolkit writes in vertex order.
    const unsigned first = command.IdxOffset;
    unsigned i = 0;
    while (i < command.ElemCount) {
      const unsigned vertex = command.VtxOffset + list.IdxBuffer[first + i];
      if (vertex + 3 < static_cast<unsigned>(list.VtxBuffer.Size) && is_glyph(list.VtxBuffer[vertex].uv) &&
          i + 6 <= command.ElemCount) {
        ImDrawVert* quad = &list.VtxBuffer[static_cast<int>(vertex)];
        const float shift = std::round(quad[0].pos.y) - quad[0].pos.y;
        for (int corner = 0; corner < 4; ++corner) quad[corner].pos.y += shift;
        i += 6;
      } else {
        i += 3;
      }
    }
  }
}

}  // namespace

void input_to_points(float scale) {
  set_pixels_per_point(scale);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
  io.DisplayFramebufferScale = ImVec2(1, 1);
  if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
}

void draw_data_to_pixels(ImDrawData& draw_data, float scale) {
  // At scale 1 everything is already where the toolkit put it: whole points.
  if (scale == 1.0f) return;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const GlyphTest is_glyph(atlas);
  for (int i = 0; i < draw_data.CmdListsCount; ++i) {
    ImDrawList& list = *draw_data.CmdLists[i];
    for (ImDrawVert& vertex : list.VtxBuffer) vertex.pos = ImVec2(vertex.pos.x * scale, vertex.pos.y * scale);
    snap_glyphs(list, is_glyph, atlas.TexID);
  }
  draw_data.ScaleClipRects(ImVec2(scale, scale));
  draw_data.DisplayPos = ImVec2(draw_data.DisplayPos.x * scale, draw_data.DisplayPos.y * scale);
  draw_data.DisplaySize = ImVec2(draw_data.DisplaySize.x * scale, draw_data.DisplaySize.y * scale);
}

}  // namespace tolva::ui
