// The window shell elsewhere: a GLFW window drawn with OpenGL 3.
#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "scene/scene_drawing.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/screens.hpp"
#include "ui/shell/frame_body.hpp"
#include "ui/shell/scene_layer.hpp"
#include "ui/shell/toolkit.hpp"
#include "ui/shell/window_shell.hpp"

namespace tolva::ui {
namespace {

// Holds the description of the latest GLFW error. It is a copy because GLFW's own string is only
// valid until the callback returns.
std::string g_glfw_error;

void remember_error(int, const char* description) { g_glfw_error = description; }

// Nearest sampling lives in each texture's own parameters here; the art's
// state is only the blending of premultiplied colour.
class GlTextures final : public ShellTextures {
 public:
  GlTextures() = default;
  // Deleting needs the OpenGL context still current, so this object must be destroyed before the
  // window is.
  ~GlTextures() override {
    if (!names_.empty()) glDeleteTextures(static_cast<GLsizei>(names_.size()), names_.data());
    for (const LayerTarget& target : targets_) {
      glDeleteFramebuffers(1, &target.framebuffer);
      glDeleteTextures(1, &target.picture);
    }
  }
  GlTextures(const GlTextures&) = delete;
  GlTextures& operator=(const GlTextures&) = delete;

  ArtState art_state() const override { return {&blend_premultiplied, nullptr}; }

  ImDrawList& scene_painter(ImDrawList& window, const ImRect& area) const override {
    // Without a multiple there is no layer and the scene is drawn straight into the window's list.
    if (layers_.multiple() == 0) return window;
    // The reference points into a vector that the next new layer may reallocate, so the picture's
    // name is read at once and the reference isn't kept.
    const LayerTarget& target = target_for(layers_.next(), layers_.pixel_size(area));
    return layers_.painter(window, area,
                           {reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(target.picture)), true,
                            &blend_premultiplied, nullptr});
  }

  void begin_frame(float scale) override { layers_.begin_frame(scale); }

  // Before the window's own drawing, which shows the layers' pictures.
  void draw_layers() override {
    // Layer i was given target i by scene_painter, so one index serves both lists. Targets beyond
    // the used count stay from earlier frames and are skipped.
    for (std::size_t i = 0; i < layers_.used(); ++i) {
      const LayerTarget& target = targets_[i];
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glViewport(0, 0, static_cast<GLsizei>(target.size.x), static_cast<GLsizei>(target.size.y));
      // Cleared to fully transparent, so the parts of a layer that nothing covers let the window
      // show through.
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(&layers_.draw_data(i));
    }
    // Framebuffer 0 is the window's own. Without this, the drawing that follows would land in the
    // last layer's picture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

 protected:
  ImTextureID upload(const scene::RgbaImage& image) override {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows are read with no padding between them. Under an alignment of 8, an image 3 pixels wide,
    // 12 bytes a row, would be read as if each row took 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // Remembered so that the destructor can delete it. Textures live as long as this object.
    names_.push_back(name);
    // The 32-bit name is widened to pointer size first, since the toolkit's texture id is cast
    // from a pointer-sized value.
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name));
  }

 private:
  // The colour is already multiplied by its alpha, so the source factor is one. Half-transparent
  // red, stored as 0.5, 0, 0 with alpha 0.5, over white gives 1, 0.5, 0.5. Multiplying by alpha
  // again would darken the edges.
  static void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

  // A layer's picture, sampled linearly when the window shows it, and the
  // framebuffer that draws into it.
  struct LayerTarget {
    GLuint picture = 0;
    GLuint framebuffer = 0;
    ImVec2 size{0, 0};
  };

  // Layers must be asked for in order, since only an index equal to the current count adds a
  // target and a larger one would read past the end. Targets are reused from frame to frame, and
  // their storage is made again only when the size changes.
  const LayerTarget& target_for(std::size_t index, ImVec2 size) const {
    if (index == targets_.size()) {
      LayerTarget made;
      glGenTextures(1, &made.picture);
      glGenFramebuffers(1, &made.framebuffer);
      targets_.push_back(made);
    }
    LayerTarget& target = targets_[index];
    // A new target has size 0 by 0, so any real size falls through to the allocation below.
    if (target.size.x == size.x && target.size.y == size.y) return target;
    target.size = size;
    glBindTexture(GL_TEXTURE_2D, target.picture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // No pixels are passed, so the contents are undefined until draw_layers clears them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.picture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return target;
  }

  std::vector<GLuint> names_;
  // Drawn on while the frame is built, through the const texture interface.
  mutable SceneLayers layers_;
  mutable std::vector<LayerTarget> targets_;
};

// Everything the window created, released in reverse order on every path out.
struct Teardown {
  GLFWwindow* window = nullptr;
  bool context = false;
  bool glfw_backend = false;
  bool gl_backend = false;
  bool glfw = false;
  // The backends go first because they still need the toolkit's context, and the renderer needs
  // the window's OpenGL context. Each member is set only when its step has succeeded, so if GLFW
  // starts but the window can't be created, only glfwTerminate runs.
  ~Teardown() {
    if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend) ImGui_ImplGlfw_Shutdown();
    if (context) ImGui::DestroyContext();
    if (window != nullptr) glfwDestroyWindow(window);
    if (glfw) glfwTerminate();
  }
};

// The toolkit sees a key only as down or up at each frame: a press and its
// release within one wait would be lost, so such a release is held back
// until the frame has seen the press.
struct KeyEvent {
  int key, scancode, action, mods;
};
std::vector<int> g_pressed_since_frame;
std::vector<KeyEvent> g_held_releases;

// Takes the place of the backend's key callback and passes events on to it. For a press and
// release in one wait, the press goes through at once and the release is stored. A release of a
// key pressed before the last frame isn't in the list and goes straight through.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
  if (action == GLFW_PRESS) g_pressed_since_frame.push_back(key);
  if (action == GLFW_RELEASE && std::ranges::find(g_pressed_since_frame, key) != g_pressed_since_frame.end()) {
    g_held_releases.push_back({key, scancode, action, mods});
    return;
  }
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

// Must run after the frame is built, so that the frame has seen the keys down. The next frame then
// sees them up. The releases go directly to the backend, since on_key is the one that holds them
// back.
void release_held_keys(GLFWwindow* window) {
  g_pressed_since_frame.clear();
  for (const KeyEvent& held : g_held_releases) {
    ImGui_ImplGlfw_KeyCallback(window, held.key, held.scancode, held.action, held.mods);
  }
  g_held_releases.clear();
}

// Only the horizontal scale is used. A value that isn't positive becomes 1, so that nothing is
// later sized or divided by zero.
float content_scale(GLFWwindow* window) {
  float x = 1.0f;
  float y = 1.0f;
  glfwGetWindowContentScale(window, &x, &y);
  return x > 0 ? x : 1.0f;
}

// The window with its OpenGL 3 context current and the toolkit's backends
// started on it, or the reason it couldn't be.
std::expected<GLFWwindow*, std::string> create_window(const WindowSetup& setup, Teardown& teardown) {
  // Set before glfwInit, so that a failure to start is recorded as well.
  glfwSetErrorCallback(remember_error);
  if (glfwInit() == GLFW_FALSE) return std::unexpected(g_glfw_error.empty() ? "GLFW could not start" : g_glfw_error);
  // From here on, each step that succeeds is noted in teardown at once, so an early return
  // releases exactly what exists.
  teardown.glfw = true;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(static_cast<int>(kWindowWidth), static_cast<int>(kWindowHeight),
                                        setup.title.c_str(), nullptr, nullptr);
  if (window == nullptr) return std::unexpected(g_glfw_error.empty() ? "the window could not be created" : g_glfw_error);
  teardown.window = window;
  // The renderer's start below and every OpenGL call after it need this context current on the
  // thread.
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  if (!setup.icon.pixels.empty()) {
    // The cast is only needed because GLFWimage has a non-const pointer. GLFW copies the pixels
    // and doesn't write to them.
    GLFWimage icon{setup.icon.width, setup.icon.height, const_cast<unsigned char*>(setup.icon.pixels.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }

  create_toolkit_context();
  teardown.context = true;
  teardown.glfw_backend = ImGui_ImplGlfw_InitForOpenGL(window, true);
  // This must come after the backend has installed its own callbacks. Set earlier, on_key would be
  // kept by the backend as the previous callback and called from it, and as on_key calls the
  // backend, the two would recurse without end.
  glfwSetKeyCallback(window, on_key);
  // The renderer is tried only if the GLFW backend started, so the one check below covers both.
  // GLSL 1.30 is the shader version that goes with the OpenGL 3.0 requested above.
  teardown.gl_backend = teardown.glfw_backend && ImGui_ImplOpenGL3_Init("#version 130");
  if (!teardown.gl_backend) return std::unexpected(std::string("the OpenGL 3 renderer could not start"));
  return window;
}

// Frames until the window closes: each when input arrives or the repaint is due.
void run_frames(GLFWwindow* window, WindowClient& client, GlTextures& textures, float scale) {
  ImGuiIO& io = ImGui::GetIO();
  const double repaint = scene::kRepaintSeconds;
  // Starts one repaint interval in the past, so the first wait is zero or less and the first frame
  // is drawn at once.
  double last_frame = glfwGetTime() - repaint;
  while (glfwWindowShouldClose(window) == GLFW_FALSE) {
    // Sleep until input arrives or the next repaint is due.
    const double wait = last_frame + repaint - glfwGetTime();
    if (wait > 0) {
      // Input ends the wait early. The frame is then drawn at once and the next interval counts
      // from it, not from the time it was due.
      glfwWaitEventsTimeout(wait);
    } else {
      glfwPollEvents();
    }
    last_frame = glfwGetTime();

    const float now_scale = content_scale(window);
    // Glyphs are drawn for one scale, so a move to a monitor with another scale needs new ones.
    // This happens before the new frame starts because the font atlas can't change during one, and
    // the texture is replaced because it still holds the old glyphs.
    if (now_scale != scale || fonts_need_rebuild()) {
      scale = now_scale;
      build_fonts(scale);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // GLFW gives window coordinates; bring them to framebuffer pixels first.
    const ImVec2 ratio = io.DisplayFramebufferScale;
    // At a ratio of 2, a window of 400 by 300 units is laid out as 800 by 600 pixels.
    io.DisplaySize = ImVec2(io.DisplaySize.x * ratio.x, io.DisplaySize.y * ratio.y);
    if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x * ratio.x, io.MousePos.y * ratio.y);
    const ImVec2 pixels = io.DisplaySize;
    ImDrawData& draw_data = build_frame(client, textures, scale);
    glViewport(0, 0, static_cast<GLsizei>(pixels.x), static_cast<GLsizei>(pixels.y));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
    glfwSwapBuffers(window);
    release_held_keys(window);
    // The client's wish goes through the same flag as the window's close button, so the loop has a
    // single way out.
    if (client.wants_close()) glfwSetWindowShouldClose(window, GLFW_TRUE);
  }
}

}  // namespace

// Blocks until the window closes, and returns an error only if the window couldn't be created.
std::expected<void, std::string> run_window(const WindowSetup& setup, WindowClient& client) {
  Teardown teardown;
  const auto window = create_window(setup, teardown);
  if (!window) return std::unexpected(window.error());
  const float scale = content_scale(*window);
  // Declared after teardown and so destroyed before it, while the OpenGL context its destructor
  // needs still exists.
  GlTextures textures;
  client.create(textures, *window);
  build_fonts(scale);
  run_frames(*window, client, textures, scale);
  return {};
}

}  // namespace tolva::ui
