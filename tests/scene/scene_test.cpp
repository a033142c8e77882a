/*
 * Checks the scene from its arithmetic up to the painted frame. The first tests call the timing
 * functions with fixed times, the next ones cover alpha premultiplication and PNG decoding, and
 * the last ones draw with real textures and read the result back from the toolkit's draw commands.
 * Those need a HeadlessWindow, which supplies both the toolkit context and the textures, so it
 * must exist before anything is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scene/png.hpp"
#include "scene/scene_drawing.hpp"
#include "scene/scene_textures.hpp"
#include "support/headless_window.hpp"

namespace tolva::scene {
namespace {

TEST(FrameRule, SpreadsThePeriodOverTheFramesAndClamps) {
  struct Case {
    double t, offset, period;
    std::uint32_t frames, expected;
  };
  // The frame is the part of the period that has passed, times the number of frames, rounded down.
  // For t 0 and offset -0.2 the remainder in a period of 0.67 is 0.47, and 0.47 / 0.67 * 4 = 2.8
  // gives frame 2.
  const Case cases[] = {
      {0.0, 0.0, 0.5, 4, 0},      {0.124, 0.0, 0.5, 4, 0},   {0.125, 0.0, 0.5, 4, 1},
      {0.49, 0.0, 0.5, 4, 3},     {0.5, 0.0, 0.5, 4, 0},     {-0.1, 0.0, 0.5, 4, 3},   // negative remainder
      {-0.5, 0.0, 0.5, 4, 0},     {0.0, -0.2, 0.67, 4, 2},   {0.0, 0.2, 0.67, 4, 1},
      {std::nextafter(1.0, 0.0), 0.0, 1.0, 4, 3},  // r/period*frames rounds up to 4: the last frame
      {0.0, 0.0, 0.5, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_index(c.t, c.offset, c.period, c.frames), c.expected) << c.t << " " << c.offset;
  }
}

TEST(SceneAtTimeZero, CreaturesAndDeskFrames) {
  // The numbers fit a crossing of 439 units in 28 seconds that is 13.75 seconds along at time
  // zero: 13.75 / 28 * 439 - 36 = 179.6, rounded to 180.
  EXPECT_EQ(flitter_x(0.0), 180);
  EXPECT_EQ(mossback_x(0.0), 269);
  EXPECT_EQ(hopsy_frame(0.0), 0u);
  // Typing frames of the four desk characters, then their status icons
  // (0 gear, 1 hourglass, 2 speech bubble).
  const double typing_phase[] = {0.2, 0.4, 0.0, 0.1};
  // With 0.67 seconds for 4 frames, a phase of 0.2 gives 1.19 and so frame 1, 0.4 gives 2.39 and
  // so frame 2, and 0.1 gives 0.6 and so frame 0.
  const std::uint32_t typing[] = {1, 2, 0, 0};
  const double status_phase[] = {3.5, 0.0, 7.0, 5.0};
  // Each of the 3 icons lasts 3.5 of the 10.5 seconds, so the phases 3.5 and 7.0 fall exactly on a
  // change and must already show the next icon.
  const std::uint32_t status[] = {1, 0, 2, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame_index(0.0, typing_phase[i], 0.67, 4), typing[i]) << i;
    EXPECT_EQ(frame_index(0.0, status_phase[i], 10.5, 3), status[i]) << i;
  }
  // The crossing wraps from fully hidden on one side to the other.
  EXPECT_EQ(flitter_x(28.0 - 13.75), -36);
  EXPECT_EQ(flitter_x(28.0 - 13.75 - 1e-9), 439 - 36);
}

TEST(SceneAtTimeZero, HopsyThresholds) {
  struct Case {
    double w;
    std::uint32_t frame;
  };
  // w is the share of the cycle that has passed. Frames 1, 2 and 3 each last 0.11 of it, and frame
  // 0 fills the rest, from 0.44 until the cycle starts again.
  for (const Case c : {Case{0.0, 0}, Case{0.10, 0}, Case{0.11, 1}, Case{0.2199, 1}, Case{0.22, 2}, Case{0.33, 3},
                       Case{0.4399, 3}, Case{0.44, 0}, Case{0.99, 0}}) {
    // The cycle lasts 4.5 seconds. The tiny addition lifts a time that rounding left just under a
    // threshold, so that 0.11 counts as reached, yet is far too small to carry 0.2199 over to
    // 0.22.
    EXPECT_EQ(hopsy_frame(c.w * 4.5 + 1e-9), c.frame) << c.w;
  }
}

TEST(Premultiply, RoundsOnStoredValuesAndClearsTransparentPixels) {
  RgbaImage image{3, 1, {255, 10, 0, 128, /**/ 200, 100, 50, 0, /**/ 9, 8, 7, 255}};
  premultiply(image);
  // Colours are scaled as stored, with no conversion to linear light: 255 * 128 / 255 = 128 and 10
  // * 128 / 255 = 5.02, rounded to 5. Alpha 0 clears the colour, and alpha 255 leaves it as it
  // was.
  const std::vector<std::uint8_t> expected{128, 5, 0, 128, 0, 0, 0, 0, 9, 8, 7, 255};
  EXPECT_EQ(image.pixels, expected);
}

TEST(EmbeddedPictures, DecodeToTheirSizesAndGreyIsRefused) {
  struct Size {
    std::string_view name;
    int width, height;
  };
  const Size sizes[] = {{"walker", 128, 32},   {"scene", 384, 216},  {"embertail", 128, 32}, {"driftle", 128, 32},
                        {"budling", 128, 32},  {"glowby", 128, 32},  {"status", 36, 12},     {"flitter", 128, 32},
                        {"mossback", 128, 32}, {"hopsy", 128, 32},   {"icon", 256, 256}};
  for (const Size& size : sizes) {
    const auto image = decode_embedded_png(embedded_picture(size.name));
    ASSERT_TRUE(image) << size.name << ": " << image.error();
    EXPECT_EQ(image->width, size.width) << size.name;
    EXPECT_EQ(image->height, size.height) << size.name;
    EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(size.width * size.height * 4)) << size.name;
  }
  // One grey pixel: the decoder keeps it grey, which the program refuses.
  const std::uint8_t grey[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
      0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
      0x77, 0xcd, 0x72, 0xb6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const auto grey_image = decode_embedded_png(grey);
  ASSERT_FALSE(grey_image);
  // The two errors stay apart: a valid PNG without RGBA pixels gives kNotRgba, while data that
  // isn't a PNG or ends too early gives kUnreadablePng.
  EXPECT_EQ(grey_image.error(), kNotRgba);
  const std::uint8_t html[] = {'<', 'h', 't', 'm', 'l', '>'};
  const auto html_image = decode_embedded_png(html);
  ASSERT_FALSE(html_image);
  EXPECT_EQ(html_image.error(), kUnreadablePng);
  // A colour picture cut short in its image data.
  const auto cut_image = decode_embedded_png(embedded_picture("scene").first(100));
  ASSERT_FALSE(cut_image);
  EXPECT_EQ(cut_image.error(), kUnreadablePng);
}

// The x of the walker's quad on a bar, or none when it isn't drawn.
std::optional<float> walker_x(const TextureManager& textures, ImTextureID walker, ImRect bar, float fill_end) {
  ImDrawListSharedData shared;
  // This list belongs to no window, so the reset, clip rectangle and texture that a frame would
  // normally set up have to be given by hand before drawing.
  ImDrawList painter(&shared);
  painter._ResetForNewFrame();
  painter.PushClipRectFullScreen();
  painter.PushTextureID(ImGui::GetIO().Fonts->TexID);
  draw_walker(painter, textures, walker, bar, fill_end, 0.0);
  for (const ImDrawCmd& command : painter.CmdBuffer) {
    // Six indices are the two triangles of one rectangle. The texture tells the walker apart from
    // anything drawn with the font texture pushed above.
    if (command.TextureId == walker && command.ElemCount == 6) {
      EXPECT_FLOAT_EQ(painter.VtxBuffer[command.VtxOffset].pos.y, bar.Min.y - 62);
      // In a list this small the vertex offset is 0, so this reads the list's first vertex. That
      // is the picture's top left corner as long as the walker is the first thing drawn.
      return painter.VtxBuffer[command.VtxOffset].pos.x;
    }
  }
  return std::nullopt;
}

TEST(Walker, StaysOnTheBarAndSkipsANarrowOne) {
  ui::App app;
  app.state = std::make_shared<ui::SetupState>();
  testing::HeadlessWindow window(std::move(app));
  const ImTextureID walker = window.app().textures.walker;
  const ImRect bar(ImVec2(32, 602), ImVec2(736, 612));
  // The picture is centred by taking 32 off the fill's end, then held within the limits: 42 - 32 =
  // 10 is raised to 32 - 12 = 20, and at the other end 736 - 32 = 704 is lowered to 736 - 52 =
  // 684.
  EXPECT_EQ(walker_x(window.textures(), walker, bar, 42), 20.0f);    // 0 %: left − 12
  EXPECT_EQ(walker_x(window.textures(), walker, bar, 400), 368.0f);  // centred on the fill's end
  EXPECT_EQ(walker_x(window.textures(), walker, bar, 736), 684.0f);  // 100 %: right − 52
  // 40 is the narrowest bar that works: its left limit, 0 - 12, and its right limit, 40 - 52, meet
  // at -12. At 39 the right limit would lie left of the left one, so nothing is drawn.
  EXPECT_EQ(walker_x(window.textures(), walker, ImRect(ImVec2(0, 0), ImVec2(40, 10)), 10), -12.0f);
  EXPECT_EQ(walker_x(window.textures(), walker, ImRect(ImVec2(0, 0), ImVec2(39, 10)), 10), std::nullopt);
}

TEST(SceneDrawing, ThirteenTexturedRectanglesInTheSceneRectangle) {
  ui::App app;
  app.state = std::make_shared<ui::SetupState>();
  app.status.kind = ui::StatusKind::Working;
  testing::HeadlessWindow window(std::move(app));
  const ImDrawData& data = window.frame();
  std::set<ImTextureID> art(window.app().textures.scene.begin(), window.app().textures.scene.end());
  art.insert(window.app().textures.walker);
  int rectangles = 0;
  for (int list = 0; list < data.CmdListsCount; ++list) {
    for (const ImDrawCmd& command : data.CmdLists[list]->CmdBuffer) {
      if (command.UserCallback != nullptr || !art.contains(command.TextureId)) continue;
      // Neighbouring pictures with the same texture can share one command, so rectangles are
      // counted by their indices: 12 indices make two.
      rectangles += static_cast<int>(command.ElemCount / 6);
      // The walker counts towards the total, but stands on the progress bar outside the scene, so
      // the clip limits don't apply to it.
      if (command.TextureId != window.app().textures.walker) {
        // 768 by 432 is the scene picture of 384 by 216 at twice its size; nothing of the scene
        // may be painted beyond that.
        EXPECT_LE(command.ClipRect.z, 768.0f);
        EXPECT_LE(command.ClipRect.w, 432.0f);
      }
    }
  }
  EXPECT_EQ(rectangles, 13);
}

}  // namespace
}  // namespace tolva::scene
