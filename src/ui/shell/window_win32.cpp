// The window shell on Windows: a Win32 window, per-monitor DPI aware, drawn
// with Direct3D 11.
#include <windows.h>
#include <d3d11.h>
#include <dwmapi.h>
#include <dxgi.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include "os/shell.hpp"
#include "os/wide_text_win32.hpp"
#include "scene/scene_drawing.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/screens.hpp"
#include "ui/shell/frame_body.hpp"
#include "ui/shell/scene_layer.hpp"
#include "ui/shell/toolkit.hpp"
#include "ui/shell/window_accessible_win32.hpp"
#include "ui/shell/window_automation_win32.hpp"
#include "ui/shell/window_shell.hpp"
#include "ui/window/theme.hpp"

// Runs the Setup window from creation to close. run_window builds the Win32 window, the Direct3D
// device and the toolkit in turn, then loops: it dispatches messages, sleeps when nothing is due,
// builds a frame through the client and presents it. The window procedure can't be handed its
// state as an argument, so it reaches the Shell through g_shell and mostly sets flags there, which
// the loop acts on between frames. Dx11Textures supplies the art's textures and off-screen layers,
// and Teardown undoes whatever was created on each way out.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM w, LPARAM l);

namespace tolva::ui {
namespace {

// There is no sizing border or maximize box, so the user can't resize the window and its size
// follows the DPI alone. outer_size and CreateWindowExW must both use this style, or the inner
// area comes out wrong.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kWindowClass[] = L"TolvaSetupWindow";

// Nulls the pointer as well as dropping the reference, so a second release of the same field does
// nothing. Resize, retry and teardown all depend on that.
template <class T>
void release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Also formats plain Win32 codes from GetLastError: 1410 becomes "0x00000582". The longest text is
// ten characters and a terminator, which fits in the buffer.
std::string hresult_text(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(what) + " failed (" + code + ")";
}

// Textures on the device, and the state the pixel art is drawn with: a point
// sampler (the renderer's own is linear) and blending of premultiplied colour.
class Dx11Textures final : public ShellTextures {
 public:
  // Device and context are borrowed without taking a reference, so they must outlive this object.
  // A sampler or blend state that can't be created stays null, and the callbacks then leave the
  // renderer's own setting in place.
  Dx11Textures(ID3D11Device* device, ID3D11DeviceContext* context) : device_(device), context_(context) {
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MaxLOD = 0;
    device_->CreateSamplerState(&sampler, &point_sampler_);
    D3D11_BLEND_DESC blend{};
    D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    target.BlendEnable = TRUE;
    // Source colour is already multiplied by its alpha, so it is added whole. Half-transparent red
    // (0.5, 0, 0, 0.5) over white gives (0.5 + 0.5, 0.5, 0.5), a clean pink; multiplying by alpha
    // again would darken the edges.
    target.SrcBlend = D3D11_BLEND_ONE;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    device_->CreateBlendState(&blend, &premultiplied_blend_);
  }
  ~Dx11Textures() override {
    for (ID3D11ShaderResourceView*& view : views_) release(view);
    release(point_sampler_);
    release(premultiplied_blend_);
    for (LayerTarget& target : targets_) {
      release(target.view);
      release(target.target);
    }
  }
  // The object owns raw COM pointers, and a copy would release them a second time.
  Dx11Textures(const Dx11Textures&) = delete;
  Dx11Textures& operator=(const Dx11Textures&) = delete;

  ArtState art_state() const override {
    // The callback runs later, when the draw data is rendered, so this object must still exist
    // then. The cast is needed because the callback data is a plain void pointer; the callback
    // itself only reads through it.
    return {&set_art_state, const_cast<Dx11Textures*>(this)};
  }

  ImDrawList& scene_painter(ImDrawList& window, const ImRect& area) const override {
    // With no layer multiple in force, art is drawn directly into the window's list and no render
    // target is made.
    if (layers_.multiple() == 0) return window;
    const LayerTarget& target = target_for(layers_.next(), layers_.pixel_size(area));
    // Without a picture the art goes straight into the window, nearest.
    if (target.view == nullptr) return window;
    return layers_.painter(window, area, {target.view, false, &set_layer_blend, const_cast<Dx11Textures*>(this)});
  }

  void begin_frame(float scale) override { layers_.begin_frame(scale); }

  // Before the window's own drawing, which shows the layers' pictures; the
  // caller sets the window's render target again afterwards.
  void draw_layers() override {
    const float clear[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < layers_.used(); ++i) {
      const LayerTarget& target = targets_[i];
      context_->OMSetRenderTargets(1, &target.target, nullptr);
      context_->ClearRenderTargetView(target.target, clear);
      ImGui_ImplDX11_RenderDrawData(&layers_.draw_data(i));
    }
  }

 protected:
  ImTextureID upload(const scene::RgbaImage& image) override {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(image.width);
    desc.Height = static_cast<UINT>(image.height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    // An immutable texture takes its pixels at creation and can't be written afterwards, so the
    // data goes in with the create call.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data{};
    data.pSysMem = image.pixels.data();
    // Rows are tightly packed at four bytes a pixel: an image 100 pixels wide has a pitch of 400.
    data.SysMemPitch = desc.Width * 4;
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    if (SUCCEEDED(device_->CreateTexture2D(&desc, &data, &texture))) {
      device_->CreateShaderResourceView(texture, nullptr, &view);
      // The view keeps its own reference to the texture, so only the view has to be tracked.
      texture->Release();
    }
    // The view stays owned here until the destructor; the caller gets a borrowed id, which is null
    // if either creation failed.
    if (view != nullptr) views_.push_back(view);
    return view;
  }

 private:
  // Called by the renderer in the middle of its command list. The states set here apply to the
  // draw commands that follow, until the renderer sets up its own again.
  static void set_art_state(const ImDrawList*, const ImDrawCmd* command) {
    const auto* self = static_cast<const Dx11Textures*>(command->UserCallbackData);
    if (self->point_sampler_ != nullptr) self->context_->PSSetSamplers(0, 1, &self->point_sampler_);
    if (self->premultiplied_blend_ != nullptr) {
      const float factor[4] = {0, 0, 0, 0};
      self->context_->OMSetBlendState(self->premultiplied_blend_, factor, 0xFFFFFFFF);
    }
  }

  // A layer's picture and the render target that draws into it; the
  // renderer's own sampler, linear, reduces it into the window.
  struct LayerTarget {
    ID3D11RenderTargetView* target = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    ImVec2 size{0, 0};
  };

  const LayerTarget& target_for(std::size_t index, ImVec2 size) const {
    // The list grows by one at a time, so index may be at most its present size. Growth can move
    // the entries, so a reference returned earlier must not be kept across a call with a new
    // index.
    if (index == targets_.size()) targets_.emplace_back();
    LayerTarget& made = targets_[index];
    if (made.size.x == size.x && made.size.y == size.y) return made;
    release(made.view);
    release(made.target);
    // The size is recorded before anything is created, so a size that fails is not tried again
    // every frame. The entry keeps a null view, and scene_painter then draws into the window,
    // until a different size is asked for.
    made.size = size;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(size.x);
    desc.Height = static_cast<UINT>(size.y);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device_->CreateTexture2D(&desc, nullptr, &texture))) return made;
    if (FAILED(device_->CreateRenderTargetView(texture, nullptr, &made.target)) ||
        FAILED(device_->CreateShaderResourceView(texture, nullptr, &made.view))) {
      // Both or neither: scene_painter tests only the view and draw_layers uses only the target,
      // so a half-made pair must not remain.
      release(made.target);
      release(made.view);
    }
    texture->Release();
    return made;
  }

  // The layers' pictures blend as premultiplied colour, sampled by the
  // renderer's own linear sampler.
  static void set_layer_blend(const ImDrawList*, const ImDrawCmd* command) {
    const auto* self = static_cast<const Dx11Textures*>(command->UserCallbackData);
    if (self->premultiplied_blend_ != nullptr) {
      const float factor[4] = {0, 0, 0, 0};
      self->context_->OMSetBlendState(self->premultiplied_blend_, factor, 0xFFFFFFFF);
    }
  }

  ID3D11Device* device_;
  ID3D11DeviceContext* context_;
  // Drawn on while the frame is built, through the const texture interface.
  mutable SceneLayers layers_;
  mutable std::vector<LayerTarget> targets_;
  ID3D11SamplerState* point_sampler_ = nullptr;
  ID3D11BlendState* premultiplied_blend_ = nullptr;
  std::vector<ID3D11ShaderResourceView*> views_;
};

struct Shell {
  HWND window = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* swap_chain = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  // Pixels per point, 1.5 at 144 DPI. The accessibility objects are given this field's address, so
  // the Shell must stay where it is while they exist.
  float scale = 1.0f;
  // The stale flags are set by the window procedure and cleared by the loop, which does the work
  // before the next frame starts.
  bool fonts_stale = false;
  bool theme_stale = false;
  bool closed = false;
  WindowAccessible* accessible = nullptr;
  WindowAutomation* automation = nullptr;
  AccessAnnouncer announcer;

  // Expects target to be null already, as it overwrites the pointer without releasing it. On
  // failure target stays null and the loop skips presenting.
  void create_target() {
    ID3D11Texture2D* back_buffer = nullptr;
    if (SUCCEEDED(swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer)))) {
      device->CreateRenderTargetView(back_buffer, nullptr, &target);
      back_buffer->Release();
    }
  }

  // The window's outer size for an inner size of 768 by 640 points.
  SIZE outer_size(UINT dpi) const {
    // Uses the scale field for the inner size and dpi for the frame, so callers set scale first
    // and pass the matching DPI. At 144 DPI the inner area is 1152 by 960 pixels, and the caption
    // and borders are added around it.
    RECT rect{0, 0, static_cast<LONG>(kWindowWidth * scale), static_cast<LONG>(kWindowHeight * scale)};
    AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, 0, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
  }
};

// Set before the window is created and cleared at the end of teardown. The window procedure checks
// it for null, and there can be only one window at a time.
Shell* g_shell = nullptr;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (ImGui_ImplWin32_WndProcHandler(window, message, w, l)) return TRUE;
  Shell* shell = g_shell;
  switch (message) {
    case WM_SIZE:
      // Size messages can arrive before the swap chain exists, for instance from the DPI
      // correction in run_window. A minimized window reports a size of zero, so its buffers are
      // left as they are.
      if (shell != nullptr && shell->device != nullptr && w != SIZE_MINIMIZED) {
        release(shell->target);
        // ResizeBuffers fails while a view of the old back buffer is held, hence the release
        // first. Zero and UNKNOWN keep the existing buffer count and format.
        if (SUCCEEDED(shell->swap_chain->ResizeBuffers(0, LOWORD(l), HIWORD(l), DXGI_FORMAT_UNKNOWN, 0))) {
          shell->create_target();
        }
      }
      return 0;
    case WM_DPICHANGED:
      if (shell != nullptr) {
        shell->scale = static_cast<float>(HIWORD(w)) / USER_DEFAULT_SCREEN_DPI;
        shell->fonts_stale = true;
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        // Only the position of the suggested rectangle is used; the size is worked out afresh from
        // the design size, so rounding doesn't build up as the window moves between monitors.
        // SetWindowPos then sends WM_SIZE, which resizes the buffers.
        const SIZE size = shell->outer_size(HIWORD(w));
        SetWindowPos(window, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_GETOBJECT:
      // The client area's own IAccessible; other objects (the title bar, the
      // window frame) are the system's.
      if (shell != nullptr && shell->accessible != nullptr && static_cast<LONG>(l) == OBJID_CLIENT) {
        return answer_get_object(shell->accessible, w);
      }
      if (shell != nullptr && shell->automation != nullptr && l == uia::kRootObjectId) {
        return answer_automation_request(shell->automation, w, l);
      }
      break;
    case WM_SETTINGCHANGE:  // the app theme, high contrast
    case WM_SYSCOLORCHANGE:
      if (shell != nullptr) shell->theme_stale = true;
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((w & 0xFFF0) == SC_KEYMENU) return 0;  // Alt alone would freeze the loop in the menu
      break;
    case WM_DESTROY:
      // No WM_QUIT: the loop watches `closed`, and a quit message left in
      // the queue would close the message box of a failed start at once.
      if (shell != nullptr) {
        // Tells the loop to stop and Teardown not to destroy the window again.
        shell->closed = true;
        release_window_automation(shell->automation);  // while the window still exists
        // Nulled so that neither a late WM_GETOBJECT nor Teardown reaches the released object.
        shell->automation = nullptr;
      }
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// Double-click messages are absent because the window class doesn't ask for them: a second click
// arrives as another button-down.
bool is_key_or_button(UINT message) {
  switch (message) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_XBUTTONDOWN: case WM_XBUTTONUP:
      return true;
    default:
      return false;
  }
}

HICON icon_from(const scene::RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  // A negative height makes the bitmap top-down, matching the image's row order.
  header.bV5Height = -image.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Swaps red and blue, from RGBA to the BGRA order the masks above describe. The loop is bounded
  // by the pixel data, so that must match width times height times four.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out[i + 0] = image.pixels[i + 2];
    out[i + 1] = image.pixels[i + 1];
    out[i + 2] = image.pixels[i + 0];
    out[i + 3] = image.pixels[i + 3];
  }
  // All zero: the alpha channel alone shapes the icon.
  const std::vector<std::uint8_t> clear_mask(static_cast<std::size_t>((image.width + 15) / 16 * 2 * image.height), 0);
  // Rows of a one-bit bitmap are padded to 16 bits: a width of 20 gives (20 + 15) / 16 = 2 words,
  // or 4 bytes a row.
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, clear_mask.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are freed whether or not it succeeded.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// A dark title bar over a dark panel. Older Windows (and Wine) ignore the
// attribute, which only costs the light bar.
void match_title_bar(HWND window) {
  constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
  const BOOL dark = theme_is_dark();
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof dark);
}

// The executable's own icon set (resource 1), at the size Windows asks for;
// null where the program carries none (test programs).
HICON resource_icon(HINSTANCE instance, int width_metric, int height_metric) {
  // Loaded without LR_SHARED, so the caller owns the icon and must destroy it.
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(width_metric),
                                       GetSystemMetrics(height_metric), LR_DEFAULTCOLOR));
}

// Everything the window created, released in reverse order whatever the
// path out: a window left behind crashes some drivers at exit.
struct Teardown {
  Shell& shell;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  bool win32_backend = false;
  bool dx11_backend = false;
  std::unique_ptr<Dx11Textures>* textures = nullptr;
  // The backends go first, while the toolkit context and the device still exist. The window is
  // destroyed before its class is unregistered, the icons after the class that refers to them, and
  // g_shell is cleared last because DestroyWindow still sends messages that need it.
  ~Teardown() {
    if (dx11_backend) ImGui_ImplDX11_Shutdown();
    if (win32_backend) ImGui_ImplWin32_Shutdown();
    if (textures != nullptr) textures->reset();
    release(shell.target);
    release(shell.swap_chain);
    // Unbinds everything from the pipeline, so the context no longer keeps views or buffers alive.
    if (shell.context != nullptr) shell.context->ClearState();
    release(shell.context);
    release(shell.device);
    if (shell.window != nullptr && !shell.closed) DestroyWindow(shell.window);
    release_window_accessible(shell.accessible);
    shell.accessible = nullptr;
    release_window_automation(shell.automation);
    shell.automation = nullptr;
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    if (icon != nullptr) DestroyIcon(icon);
    if (small_icon != nullptr) DestroyIcon(small_icon);
    if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    g_shell = nullptr;
  }
};

// The window class with the executable's icons (the window's own picture
// where it carries none).
std::expected<void, std::string> register_window_class(HINSTANCE instance, const WindowSetup& setup,
                                                       Teardown& teardown) {
  // The icon set drawn for each size; the window's own picture otherwise.
  teardown.icon = resource_icon(instance, SM_CXICON, SM_CYICON);
  teardown.small_icon = resource_icon(instance, SM_CXSMICON, SM_CYSMICON);
  if (teardown.icon == nullptr) teardown.icon = icon_from(setup.icon);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_CLASSDC;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = teardown.icon;
  window_class.hIconSm = teardown.small_icon != nullptr ? teardown.small_icon : teardown.icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) return std::unexpected(hresult_text("RegisterClassExW", GetLastError()));
  return {};
}

// The window at its size in points on the monitor it opens on, with its
// accessibility objects.
std::expected<void, std::string> create_window(HINSTANCE instance, const WindowSetup& setup, Shell& shell) {
  // The scale of the monitor the window will most likely open on.
  const POINT origin{0, 0};
  shell.scale = ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY));
  const SIZE size = shell.outer_size(static_cast<UINT>(shell.scale * USER_DEFAULT_SCREEN_DPI));
  shell.window = CreateWindowExW(0, kWindowClass, os::utf8_to_wide(setup.title).value_or(L"").c_str(), kWindowStyle,
                                 CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, nullptr);
  if (shell.window == nullptr) return std::unexpected(hresult_text("CreateWindowExW", GetLastError()));
  match_title_bar(shell.window);
  // Accessibility clients reach the window's objects through COM.
  os::initialize_com();
  shell.accessible = new_window_accessible(shell.window, &shell.scale);
  shell.automation = new_window_automation(shell.window, &shell.scale);
  const float window_scale = ImGui_ImplWin32_GetDpiScaleForHwnd(shell.window);
  if (window_scale != shell.scale) {
    shell.scale = window_scale;
    const SIZE resized = shell.outer_size(static_cast<UINT>(window_scale * USER_DEFAULT_SCREEN_DPI));
    SetWindowPos(shell.window, nullptr, 0, 0, resized.cx, resized.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return {};
}

// The Direct3D 11 device and the window's swap chain: on the GPU, else on
// the software rasteriser.
std::expected<void, std::string> create_device(Shell& shell) {
  DXGI_SWAP_CHAIN_DESC chain{};
  chain.BufferCount = 2;
  chain.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  chain.BufferDesc.RefreshRate.Numerator = 60;
  chain.BufferDesc.RefreshRate.Denominator = 1;
  chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  chain.OutputWindow = shell.window;
  chain.SampleDesc.Count = 1;
  chain.Windowed = TRUE;
  chain.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  D3D_FEATURE_LEVEL level{};
  HRESULT created = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2,
                                                  D3D11_SDK_VERSION, &chain, &shell.swap_chain, &shell.device,
                                                  &level, &shell.context);
  if (FAILED(created)) {
    // No usable GPU for Direct3D 11: the software rasteriser still draws.
    release(shell.swap_chain);
    release(shell.context);
    release(shell.device);
    created = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                            &chain, &shell.swap_chain, &shell.device, &level, &shell.context);
  }
  if (FAILED(created)) return std::unexpected(hresult_text("D3D11CreateDeviceAndSwapChain", created));
  shell.create_target();
  return {};
}

// What a frame changed in the window's accessible tree, told to both of
// Windows' accessibility interfaces.
class AccessibilityWatcher final : public FrameWatcher {
 public:
  explicit AccessibilityWatcher(Shell& shell) : shell_(shell) {}
  void after_render() override {
    const AccessChanges changes = shell_.announcer.after_frame(accessible_nodes());
    announce_changes(shell_.accessible, changes);
    announce_automation_changes(shell_.automation, changes);
  }

 private:
  Shell& shell_;
};

// Frames until the window is destroyed: each when input arrives or the
// repaint is due, a key or button press with a frame of its own.
void run_frames(Shell& shell, WindowClient& client, Dx11Textures& textures) {
  using Clock = std::chrono::steady_clock;
  const auto repaint = std::chrono::milliseconds(static_cast<int>(scene::kRepaintSeconds * 1000));
  auto last_frame = Clock::now() - repaint;
  AccessibilityWatcher watcher(shell);
  bool input = true;
  while (!shell.closed) {
    // Sleep until input arrives or the next repaint is due.
    const auto due = last_frame + repaint;
    const auto now = Clock::now();
    if (!input && now < due) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait + 1), QS_ALLINPUT);
    }
    input = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (message.message != WM_TIMER && message.message != WM_PAINT) input = true;
      // The toolkit sees a key or button only as down or up at each frame: a
      // press and its release in one frame would be lost, so each one gets
      // a frame of its own.
      if (is_key_or_button(message.message)) break;
    }
    if (shell.closed) break;
    if (!input && Clock::now() < due) continue;
    last_frame = Clock::now();

    if (shell.theme_stale) {
      follow_system_theme();
      match_title_bar(shell.window);
      shell.theme_stale = false;
    }
    if (shell.fonts_stale || fonts_need_rebuild()) {
      build_fonts(shell.scale);
      ImGui_ImplDX11_InvalidateDeviceObjects();
      shell.fonts_stale = false;
    }
    ImGui_ImplDX11_NewFrame();
    ImGui_ImplWin32_NewFrame();
    ImDrawData& draw_data = build_frame(client, textures, shell.scale, &watcher);
    // Without a render target (a failed resize) the frame is built but not shown.
    if (shell.target != nullptr) {
      const float clear[4] = {0, 0, 0, 1};
      shell.context->OMSetRenderTargets(1, &shell.target, nullptr);
      shell.context->ClearRenderTargetView(shell.target, clear);
      ImGui_ImplDX11_RenderDrawData(&draw_data);
      shell.swap_chain->Present(1, 0);
    }
    if (client.wants_close()) DestroyWindow(shell.window);
  }
}

}  // namespace

std::expected<void, std::string> run_window(const WindowSetup& setup, WindowClient& client) {
  ImGui_ImplWin32_EnableDpiAwareness();
  Shell shell;
  g_shell = &shell;
  std::unique_ptr<Dx11Textures> textures;
  Teardown teardown{shell};
  teardown.textures = &textures;

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (auto registered = register_window_class(instance, setup, teardown); !registered) return registered;
  if (auto created = create_window(instance, setup, shell); !created) return created;
  if (auto device = create_device(shell); !device) return device;

  create_toolkit_context();
  teardown.win32_backend = ImGui_ImplWin32_Init(shell.window);
  teardown.dx11_backend = teardown.win32_backend && ImGui_ImplDX11_Init(shell.device, shell.context);
  if (!teardown.dx11_backend) return std::unexpected(std::string("the Direct3D 11 renderer could not start"));
  textures = std::make_unique<Dx11Textures>(shell.device, shell.context);
  client.create(*textures, shell.window);
  build_fonts(shell.scale);

  ShowWindow(shell.window, SW_SHOWDEFAULT);
  UpdateWindow(shell.window);
  run_frames(shell, client, *textures);
  return {};
}

}  // namespace tolva::ui
