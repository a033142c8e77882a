// The Setup window's frames without a renderer: a toolkit context of the
// window's size, input injected as the shell would pass it, and the draw
// data read back to check what a frame painted.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene_textures.hpp"
#include "scene/texture_manager.hpp"
#include "ui/access/access_model.hpp"
#include "ui/window/app.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/pixel_grid.hpp"
#include "ui/window/screens.hpp"
#include "ui/window/theme.hpp"

// Points compared and printed by the test macros.
inline bool operator==(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const ImVec2& v, std::ostream* out) { *out << "(" << v.x << ", " << v.y << ")"; }

namespace tolva::testing {

// Virtual key numbers for the toolkit's key map, as the Win32 shell uses.
inline constexpr int kTabKey = 0x09;
inline constexpr int kEnterKey = 0x0D;
inline constexpr int kSpaceKey = 0x20;
inline constexpr int kEscapeKey = 0x1B;

// A shape of one colour as the draw data holds it: the box of its opaque
// vertices.
struct Shape {
  ImU32 colour;
  ImRect box;
  ImTextureID texture;
};

class HeadlessWindow {
 public:
  explicit HeadlessWindow(ui::App app, ui::Theme theme = ui::Theme::Light) : app_(std::move(app)) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(ui::kWindowWidth, ui::kWindowHeight);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Tab] = kTabKey;
    io.KeyMap[ImGuiKey_Enter] = kEnterKey;
    io.KeyMap[ImGuiKey_Space] = kSpaceKey;
    io.KeyMap[ImGuiKey_Escape] = kEscapeKey;
    ui::apply_theme();
    ui::set_theme_in_force(theme);
    // Exact geometry: no anti-aliasing fringe around the shapes.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    rebuild_fonts();
    app_.textures = scene::load_scene_textures(textures_);
  }
  ~HeadlessWindow() {
    ui::set_pixels_per_point(1.0f);
    // A worker still running would call into the test's fakes after them.
    if (app_.state) app_.state->worker.wait_and_drop();
    ImGui::DestroyContext(context_);
  }
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  ui::App& app() { return app_; }

  // Frames for a display of this many pixels a point: the fonts rasterised
  // for it and the pixel grid told, as the shell does. The draw data stays in
  // points until the test scales it.
  void set_scale(float scale) {
    scale_ = scale;
    ui::set_pixels_per_point(scale);
    rebuild_fonts();
  }
  const scene::TextureManager& textures() const { return textures_; }

  // One frame of the window; `extra` draws more into the root window.
  ImDrawData& frame(const std::function<void()>& extra = {}) {
    if (ui::fonts_need_rebuild()) rebuild_fonts();
    ImGui::NewFrame();
    ui::draw_frame(app_, textures_);
    if (extra) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##extra", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      extra();
      ImGui::End();
    }
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  // Settles the layout (the toolkit needs a frame to know sizes).
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }

  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // Clicks the middle of the control a screen reader knows by `name`, as a
  // user finds it by its words; throws, failing the test, when there is
  // none. A frame first: the last one may have changed the screen as it
  // ended.
  void click(std::string_view name) {
    frame();
    for (const ui::AccessNode& node : ui::accessible_nodes()) {
      if (node.name == name && node.focusable) {
        click(node.rect.GetCenter());
        return;
      }
    }
    throw std::logic_error("no control named \"" + std::string(name) + "\" to click");
  }

  void press(int key, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyShift = false;
    frame();
  }

  void type(const std::string& text) {
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
  }

  void move_mouse_away() {
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    frame();
  }

  // Every shape of the last frame, in drawing order.
  static std::vector<Shape> shapes(const ImDrawData& data) {
    std::vector<Shape> found;
    for (int list = 0; list < data.CmdListsCount; ++list) {
      const ImDrawList& draw = *data.CmdLists[list];
      for (const ImDrawCmd& command : draw.CmdBuffer) {
        if (command.UserCallback != nullptr) continue;
        for (unsigned i = 0; i < command.ElemCount; ++i) {
          const ImDrawVert& vertex = draw.VtxBuffer[draw.IdxBuffer[command.IdxOffset + i] + command.VtxOffset];
          if ((vertex.col & IM_COL32_A_MASK) != IM_COL32_A_MASK) continue;
          // A new colour, a new texture, or a triangle apart from the last
          // shape starts another shape.
          const bool apart = !found.empty() && i % 3 == 0 && !touches(found.back().box, vertex.pos);
          if (found.empty() || found.back().colour != vertex.col || found.back().texture != command.TextureId ||
              apart) {
            found.push_back({vertex.col, ImRect(vertex.pos, vertex.pos), command.TextureId});
          } else {
            found.back().box.Add(vertex.pos);
          }
        }
      }
    }
    return found;
  }

  // The largest untextured shape of a colour, if any.
  static std::optional<ImRect> largest(const ImDrawData& data, ImU32 colour) {
    std::optional<ImRect> best;
    for (const Shape& shape : shapes(data)) {
      if (shape.colour != colour || shape.texture != ImGui::GetIO().Fonts->TexID) continue;
      if (!best || shape.box.GetArea() > best->GetArea()) best = shape.box;
    }
    return best;
  }

 private:
  static bool touches(const ImRect& box, ImVec2 point) {
    ImRect grown = box;
    grown.Expand(1.0f);
    return grown.Contains(point);
  }

  void rebuild_fonts() {
    ui::build_fonts(scale_);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  }

  ImGuiContext* context_ = nullptr;
  float scale_ = 1.0f;
  scene::HeadlessTextures textures_;
  ui::App app_;
};

}  // namespace tolva::testing
