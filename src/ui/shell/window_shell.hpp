// The window around the app: the platform's window, its GPU renderer and the
// event loop (Win32 and Direct3D 11 on Windows, GLFW and OpenGL 3 elsewhere).
#pragma once

#include <expected>
#include <string>

#include "scene/texture_manager.hpp"

namespace tolva::ui {

// What the shell asks of the app. Points are the unit throughout; the shell
// scales them to the display's pixels.
class WindowClient {
 public:
  virtual ~WindowClient() = default;
  // Once, with the renderer ready and before the first frame.
  virtual void create(scene::TextureManager& textures, void* native_window) = 0;
  // Between the toolkit's NewFrame and Render.
  virtual void frame() = 0;
  virtual bool wants_close() const = 0;
};

struct WindowSetup {
  std::string title;
  scene::RgbaImage icon;
};

// Opens the window and runs its loop until it closes. The error is the
// toolkit's description of what couldn't be created.
std::expected<void, std::string> run_window(const WindowSetup& setup, WindowClient& client);

}  // namespace tolva::ui
