#include "ui/shell/scene_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene_drawing.hpp"
#include "scene/scene_textures.hpp"
#include "scene/texture_manager.hpp"

namespace tolva::ui {
namespace {

TEST(SceneLayers, UsedOnlyWhereAnArtPixelIsNoWholeNumberOfPixels) {
  struct Case {
    float scale;
    int multiple;
  };
  for (const Case c : {Case{1.0f, 0}, Case{1.25f, 3}, Case{1.5f, 0}, Case{1.75f, 4}, Case{2.0f, 0}, Case{2.25f, 5},
                       Case{120.0f / 96.0f, 3}, Case{144.0f / 96.0f, 0}}) {
    SceneLayers layers;
    layers.begin_frame(c.scale);
    EXPECT_EQ(layers.multiple(), c.multiple) << c.scale;
  }
}

// Textures for frames without a renderer whose scene goes on a layer.
class LayeredTextures final : public scene::TextureManager {
 public:
  static inline const ImTextureID kPicture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(0x77));
  mutable SceneLayers layers;

  ImDrawList& scene_painter(ImDrawList& window, const ImRect& area) const override {
    if (layers.multiple() == 0) return window;
    return layers.painter(window, area, {kPicture, false, nullptr, nullptr});
  }

 protected:
  ImTextureID upload(const scene::RgbaImage&) override {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(++last_));
  }

 private:
  std::intptr_t last_ = 0x1000;
};

// At 125 % the scene and the farmer are drawn at three pixels an art pixel,
// each on a layer, and the window shows only the layers' pictures.
TEST(SceneLayers, SceneIsDrawnAtTheWholeMultipleAndShownInItsPlace) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(768, 640);
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  LayeredTextures textures;
  const scene::SceneTextures art = scene::load_scene_textures(textures);
  textures.layers.begin_frame(1.25f);

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  scene::draw_scene(*ImGui::GetWindowDrawList(), ImVec2(0, 0), textures, art, 3.3);
  // The farmer on a bar that lies off the pixel grid.
  const ImRect bar(ImVec2(32.3f, 602.1f), ImVec2(736.0f, 612.1f));
  scene::draw_walker(*ImGui::GetWindowDrawList(), textures, art.walker, bar, 300.7f, 3.3);
  ImGui::End();
  ImGui::Render();

  // The window: one quad of the picture over the scene's rectangle.
  const ImDrawData& window = *ImGui::GetDrawData();
  int picture_vertices = 0;
  for (int i = 0; i < window.CmdListsCount; ++i) {
    const ImDrawList& list = *window.CmdLists[i];
    for (const ImDrawCmd& command : list.CmdBuffer) {
      if (command.UserCallback != nullptr || command.ElemCount == 0) continue;
      EXPECT_EQ(command.TextureId, LayeredTextures::kPicture);
      for (unsigned e = 0; e < command.ElemCount; ++e) {
        const ImVec2 at = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + e]].pos;
        if (at.y <= 432) {
          EXPECT_TRUE((at.x == 0 || at.x == 768) && (at.y == 0 || at.y == 432)) << at.x << ", " << at.y;
        } else {
          // The farmer's picture, moved onto whole pixels.
          EXPECT_FLOAT_EQ(at.x * 1.25f, std::round(at.x * 1.25f)) << at.x;
          EXPECT_FLOAT_EQ(at.y * 1.25f, std::round(at.y * 1.25f)) << at.y;
          EXPECT_NEAR(at.x, at.x < 300 ? 268.7f : 332.7f, 0.4f);
        }
        ++picture_vertices;
      }
    }
  }
  EXPECT_EQ(picture_vertices, 12);

  // The layer: 1152 by 648 pixels, every sprite's corner on a multiple of three.
  ASSERT_EQ(textures.layers.used(), 2u);
  EXPECT_EQ(textures.layers.draw_data(1).DisplaySize.x, 96.0f);
  ImDrawData* layer = &textures.layers.draw_data(0);
  EXPECT_EQ(layer->DisplaySize.x, 1152.0f);
  EXPECT_EQ(layer->DisplaySize.y, 648.0f);
  ASSERT_EQ(layer->CmdListsCount, 1);
  int sprites = 0;
  const ImDrawList& list = *layer->CmdLists[0];
  for (const ImDrawCmd& command : list.CmdBuffer) {
    if (command.UserCallback != nullptr || command.ElemCount == 0) continue;
    sprites += static_cast<int>(command.ElemCount) / 6;
    EXPECT_EQ(command.ClipRect.x, 0.0f);
    EXPECT_EQ(command.ClipRect.z, 1152.0f);
    EXPECT_EQ(command.ClipRect.w, 648.0f);
    for (unsigned e = 0; e < command.ElemCount; ++e) {
      const ImVec2 at = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + e]].pos;
      EXPECT_EQ(std::fmod(at.x, 3.0f), 0.0f) << at.x;
      EXPECT_EQ(std::fmod(at.y, 3.0f), 0.0f) << at.y;
    }
  }
  // Background, four characters and their icons, three creatures.
  EXPECT_EQ(sprites, 12);
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tolva::ui
