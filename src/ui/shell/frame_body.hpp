// One frame of the app as both window shells run it, between their backends'
// NewFrame and the renderer's drawing of the result: the platform part of a
// frame (events, the backends, the swap) is each shell's own.
#pragma once

#include <imgui.h>

#include "scene/texture_manager.hpp"
#include "ui/shell/window_shell.hpp"

namespace tolva::ui {

// A renderer's textures as a shell keeps them: the scene's layers start
// afresh each frame and are drawn into their pictures before the window.
class ShellTextures : public scene::TextureManager {
 public:
  virtual void begin_frame(float scale) = 0;
  virtual void draw_layers() = 0;
};

// Called once the frame is built and before anything is drawn: what the
// frame told the accessibility layer goes out here.
class FrameWatcher {
 public:
  virtual ~FrameWatcher() = default;
  virtual void after_render() = 0;
};

// Input in points, the client's frame built, the layers drawn, the window's
// drawing in pixels. The caller draws the result into its window.
ImDrawData& build_frame(WindowClient& client, ShellTextures& textures, float scale, FrameWatcher* watcher = nullptr);

}  // namespace tolva::ui
