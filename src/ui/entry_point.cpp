/*
 * Takes the program from its command line to its exit code. choose_behaviour may do the whole job
 * itself, as clean-up or launcher; otherwise a window opens on an App that shares its SetupState
 * with this code. Once the window has gone, wind_down settles what the worker left behind.
 */
#include "ui/entry_point.hpp"

#include <memory>
#include <variant>

#include "net/tls_stack.hpp"
#include "os/account.hpp"
#include "os/desktop.hpp"
#include "os/process.hpp"
#include "scene/scene_drawing.hpp"
#include "scene/scene_textures.hpp"
#include "ui/app.hpp"
#include "ui/run_mode.hpp"
#include "ui/screens.hpp"
#include "ui/shell/window_shell.hpp"
#include "ui/wind_down.hpp"

namespace tolva::ui {
namespace {

// The app object as the window shell sees it.
class SetupWindow final : public WindowClient {
 public:
  explicit SetupWindow(App app) : app_(std::move(app)) {}

  // Has to run before the first frame(), which dereferences the manager kept here.
  void create(scene::TextureManager& textures, void* native_window) override {
    textures_ = &textures;
    app_.native_window = native_window;
    app_.textures = scene::load_scene_textures(textures);
  }
  void frame() override { draw_frame(app_, *textures_); }
  bool wants_close() const override { return app_.close_requested; }

 private:
  App app_;
  scene::TextureManager* textures_ = nullptr;
};

// Setup again, as it was started, but as the desktop's own user.
std::function<std::expected<void, std::string>()> start_again_as_signed_in(std::string own_path,
                                                                          std::vector<os::Argument> arguments) {
  // The closure owns its path and arguments, so it can be called at any later time, and more than
  // once.
  return [own_path = std::move(own_path), arguments = std::move(arguments)]() -> std::expected<void, std::string> {
    const auto started =
        os::start_process(os::ChildProgram{.program = own_path, .arguments = arguments, .under_desktop_shell = true});
    if (!started) return std::unexpected(started.error().text());
    return {};
  };
}

}  // namespace

// The error box comes after the wait and the clean-up copy's start, so an unanswered box holds up
// neither. The exit code tells only whether the window worked: a failed install still gives 0.
int wind_down(SetupState& state, const std::expected<void, std::string>& window_result) {
  wind_down_state(state);
  if (window_result) return 0;
  os::show_error_box(std::string(kMessageCaption), std::string(kWindowFailedText) + window_result.error());
  return 1;
}

int run_setup(int argc, char** argv, std::string base_url) {
  net::start_tls_stack();
  const os::SplitCommandLine command_line = os::own_command_line(argc, argv);
  const std::string own_path = os::own_executable_path().value_or(std::string());
  const Behaviour behaviour = choose_behaviour(command_line.arguments, own_path);
  if (const auto* cleanup = std::get_if<CleanupExit>(&behaviour)) return cleanup->exit_code;
  if (std::holds_alternative<LauncherStarted>(behaviour)) return 0;

  const WindowStart& start = std::get<WindowStart>(behaviour);
  auto state = std::make_shared<SetupState>();
  // Declared outside the block below, which destroys the window and its App before wind_down
  // starts to wait. The state lives on through the shared pointer held here.
  std::expected<void, std::string> result;
  {
    App app = make_app(start, std::move(base_url), state);
    app.other_account = os::other_account_than_desktop();
    // Starting again needs a program path to start and a running desktop shell to start it under;
    // without either the action stays unset.
    if (app.other_account && !own_path.empty() && os::desktop_shell_running()) {
      app.actions.start_as_signed_in = start_again_as_signed_in(own_path, command_line.arguments);
    }
    SetupWindow window(std::move(app));
    result = run_window(WindowSetup{std::string(window_title(start.mode)), scene::window_icon()}, window);
  }
  return wind_down(*state, result);
}

}  // namespace tolva::ui
