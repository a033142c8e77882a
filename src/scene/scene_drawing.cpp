/*
 * Draws an animated scene and a walking figure above a progress bar from sprite strips, with time
 * as the only source of motion. Each animation reduces the clock to a phase within its period,
 * then to a frame or a position, so the same t gives the same picture. Both drawing functions get
 * their draw list from the texture manager and put the sprites between begin_art and end_art,
 * which set and reset the renderer's state.
 */
#include "scene/scene_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "scene/png.hpp"

namespace tolva::scene {
namespace {

constexpr float kPixel = 2.0f;  // window points per scene pixel

// A seated figure: the index of its texture, its place in scene pixels, and the seconds by which
// its own frames and its status sprite are shifted, so that the figures don't move in step.
struct DeskCharacter {
  std::size_t texture;
  int x;
  int y;
  double frame_phase;
  double status_phase;
};

constexpr DeskCharacter kDesk[] = {
    {1, 23, 68, 0.2, 3.5},
    {2, 41, 68, 0.4, 0.0},
    {3, 8, 79, 0.0, 7.0},
    {4, 56, 79, 0.1, 5.0},
};
// These indices, with 1 to 4 in kDesk, follow the order of SceneTextures::scene; reordering it
// means changing them too.
constexpr std::size_t kBackground = 0;
constexpr std::size_t kStatus = 5;
constexpr std::size_t kFlitter = 6;
constexpr std::size_t kMossback = 7;
constexpr std::size_t kHopsy = 8;

constexpr double kTypingPeriod = 0.67;
constexpr double kStatusPeriod = 10.5;
constexpr int kStatusDx = 10;
constexpr int kStatusDy = -7;
constexpr double kWalkPeriod = 0.5;
constexpr std::uint32_t kStripFrames = 4;
constexpr std::uint32_t kStatusFrames = 3;

constexpr double kCrossingPeriod = 28.0;
constexpr int kCrossingSteps = 440;
constexpr double kFlitterOffset = 13.75;
constexpr double kMossbackOffset = 8.65;
constexpr int kCrossingY = 128;
constexpr int kFlitterStart = -36;
constexpr int kMossbackStart = 404;

constexpr double kHopPeriod = 4.5;
constexpr double kHopThresholds[] = {0.11, 0.22, 0.33, 0.44};
constexpr int kHopsyX = 78;
constexpr int kHopsyY = 162;

constexpr float kWalkerReachLeft = 12.0f;
constexpr float kWalkerReachRight = 52.0f;
constexpr float kWalkerSize = 64.0f;  // a 32-pixel frame at twice its size
constexpr float kWalkerHalfWidth = kWalkerSize / 2;
constexpr float kWalkerLift = 62.0f;

// The remainder of t + offset in [0, period).
double phase(double t, double offset, double period) {
  // fmod keeps the sign of its first argument: with period 4.5, a sum of -1 gives -1, which the
  // next line moves to 3.5.
  double r = std::fmod(t + offset, period);
  if (r < 0) r += period;
  return r;
}

// Drops the fraction; negative and NaN become 0, too large saturates.
std::uint32_t to_u32(double value) {
  // Written as a negated comparison so that NaN, which compares false, takes this branch as well.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

int crossing_step(double t, double offset) {
  // Steps run from 0 to 439; the clamp holds should rounding bring the phase up to the full
  // period. At t = 0 with offset 13.75, 13.75 / 28 * 440 = 216.07 gives step 216.
  return static_cast<int>(
      std::min<std::uint32_t>(to_u32(phase(t, offset, kCrossingPeriod) / kCrossingPeriod * kCrossingSteps),
                              kCrossingSteps - 1));
}

ImVec2 at(ImVec2 origin, int x, int y) { return ImVec2(origin.x + kPixel * x, origin.y + kPixel * y); }

// The renderer's state for the sprites between these two, where it needs one.
void begin_art(ImDrawList& painter, const TextureManager& textures) {
  const TextureManager::ArtState state = textures.art_state();
  if (state.callback != nullptr) painter.AddCallback(state.callback, state.data);
}

void end_art(ImDrawList& painter, const TextureManager& textures) {
  // Mirrors the test in begin_art, so a reset is queued only where a state was set.
  if (textures.art_state().callback != nullptr) painter.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace

std::uint32_t frame_index(double t, double offset, double period, std::uint32_t frames) {
  // At t = 0 with offset 0.4 and period 0.67, 0.597 * 4 = 2.39 gives frame 2. With no frames the
  // next line returns 0 before frames - 1 could wrap.
  const std::uint32_t index = to_u32(phase(t, offset, period) / period * frames);
  return frames == 0 ? 0 : std::min(index, frames - 1);
}

// Runs from -36 to 403, left to right. The scene is 384 pixels wide, so the jump back happens from
// beyond the right edge.
int flitter_x(double t) { return crossing_step(t, kFlitterOffset) + kFlitterStart; }
// Runs the other way, from 404 down to -35.
int mossback_x(double t) { return kMossbackStart - crossing_step(t, kMossbackOffset); }

std::uint32_t hopsy_frame(double t) {
  const double w = phase(t, 0.0, kHopPeriod) / kHopPeriod;
  std::uint32_t passed = 0;
  // Counts the thresholds passed. Frame 0 shows until 0.495 s, frames 1, 2 and 3 for 0.495 s each,
  // and after 1.98 s all four are passed and frame 0 returns for the rest of the 4.5 s.
  for (const double threshold : kHopThresholds) passed += threshold <= w ? 1 : 0;
  return passed == std::size(kHopThresholds) ? 0 : passed;
}

void draw_sprite(ImDrawList& painter, const TextureManager& textures, ImTextureID texture, std::uint32_t frames,
                 std::uint32_t index, ImVec2 top_left) {
  const TextureInfo* info = textures.find(texture);
  // Stays zero for an unknown texture or no frames, so the image covers no area.
  ImVec2 size(0, 0);
  if (info != nullptr && frames != 0) {
    size = ImVec2(kPixel * static_cast<float>(info->width) / static_cast<float>(frames),
                  kPixel * static_cast<float>(info->height));
  }
  const float count = static_cast<float>(std::max<std::uint32_t>(frames, 1));
  // A frame is a vertical slice of the strip: index 2 of 4 spans 0.5 to 0.75 of its width.
  painter.AddImage(texture, top_left, top_left + size, ImVec2(static_cast<float>(index) / count, 0.0f),
                   ImVec2(static_cast<float>(index + 1) / count, 1.0f), IM_COL32_WHITE);
}

void draw_scene(ImDrawList& window, ImVec2 origin, const TextureManager& textures, const SceneTextures& scene,
                double t) {
  // Must come before the indexing below, which reaches up to kHopsy.
  if (scene.scene.size() != kSceneTextureCount) stop_with_internal_error(kNineTexturesMissing);
  const auto& texture = scene.scene;
  const ImRect area(origin, origin + ImVec2(kSceneWidth, kSceneHeight));
  ImDrawList& painter = textures.scene_painter(window, area);
  // Passing true intersects with the clip already in force, so the scene can't spill out of its
  // surroundings.
  painter.PushClipRect(area.Min, area.Max, true);
  begin_art(painter, textures);

  // Later sprites cover earlier ones, so the background goes first and each status sprite follows
  // its figure.
  draw_sprite(painter, textures, texture[kBackground], 1, 0, origin);
  for (const DeskCharacter& desk : kDesk) {
    draw_sprite(painter, textures, texture[desk.texture], kStripFrames,
                frame_index(t, desk.frame_phase, kTypingPeriod, kStripFrames), at(origin, desk.x, desk.y));
    draw_sprite(painter, textures, texture[kStatus], kStatusFrames,
                frame_index(t, desk.status_phase, kStatusPeriod, kStatusFrames),
                at(origin, desk.x + kStatusDx, desk.y + kStatusDy));
  }
  // Both crossing creatures share this frame and so step together.
  const std::uint32_t walk = frame_index(t, 0.0, kWalkPeriod, kStripFrames);
  draw_sprite(painter, textures, texture[kFlitter], kStripFrames, walk, at(origin, flitter_x(t), kCrossingY));
  draw_sprite(painter, textures, texture[kMossback], kStripFrames, walk, at(origin, mossback_x(t), kCrossingY));
  draw_sprite(painter, textures, texture[kHopsy], kStripFrames, hopsy_frame(t), at(origin, kHopsyX, kHopsyY));

  end_art(painter, textures);
  painter.PopClipRect();
}

void draw_walker(ImDrawList& painter, const TextureManager& textures, ImTextureID walker, const ImRect& bar,
                 float fill_end, double t) {
  const float lowest = bar.Min.x - kWalkerReachLeft;
  const float highest = bar.Max.x - kWalkerReachRight;
  // A bar narrower than 40 points (52 less 12) leaves no valid position, and nothing is drawn.
  if (highest < lowest) return;
  // For a bar from 100 to 500, x stays within 88 and 448: a fill ending at 100 would give 68 and
  // is raised to 88, one ending at 500 would give 468 and is lowered to 448.
  const float x = std::min(std::max(fill_end - kWalkerHalfWidth, lowest), highest);
  // The frame is 64 points high and lifted by 62, so its lowest 2 points overlap the bar.
  const ImVec2 top_left(x, bar.Min.y - kWalkerLift);
  const ImRect area(top_left, top_left + ImVec2(kWalkerSize, kWalkerSize));
  ImDrawList& canvas = textures.scene_painter(painter, area);
  begin_art(canvas, textures);
  draw_sprite(canvas, textures, walker, kStripFrames, frame_index(t, 0.0, kWalkPeriod, kStripFrames), top_left);
  end_art(canvas, textures);
}

}  // namespace tolva::scene
