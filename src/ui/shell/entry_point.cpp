#include "ui/shell/entry_point.hpp"

#include <memory>
#include <variant>

#include "net/folder_source.hpp"
#include "net/tls_stack.hpp"
#include "os/policy.hpp"
#include "install/current_file.hpp"
#include "install/early_release.hpp"
#include "install/release_layout.hpp"
#include "install/update_check.hpp"
#include "os/policy.hpp"
#include "os/account.hpp"
#include "os/console.hpp"
#include "os/desktop.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "scene/scene_drawing.hpp"
#include "scene/scene_textures.hpp"
#include "ui/window/app.hpp"
#include "ui/core/language_choice.hpp"
#include "ui/core/launcher.hpp"
#include "ui/core/run_mode.hpp"
#include "ui/window/screens.hpp"
#include "ui/core/texts.hpp"
#include "ui/shell/window_shell.hpp"
#include "ui/core/wind_down.hpp"

namespace tolva::ui {
namespace {

// The app object as the window shell sees it.
class SetupWindow final : public WindowClient {
 public:
  explicit SetupWindow(App app) : app_(std::move(app)) {}

  void create(scene::TextureManager& textures, void* native_window) override {
    textures_ = &textures;
    app_.native_window = native_window;
    app_.textures = scene::load_scene_textures(textures);
  }
  void frame() override { draw_frame(app_, *textures_); }
  bool wants_close() const override { return app_.close_requested; }
  const App& app() const { return app_; }

 private:
  App app_;
  scene::TextureManager* textures_ = nullptr;
};

// Setup again, as it was started, but as the desktop's own user.
std::function<std::expected<void, std::string>()> start_again_as_signed_in(std::string own_path,
                                                                          std::vector<os::Argument> arguments) {
  return [own_path = std::move(own_path), arguments = std::move(arguments)]() -> std::expected<void, std::string> {
    const auto started =
        os::start_process(os::ChildProgram{.program = own_path, .arguments = arguments, .under_desktop_shell = true});
    if (!started) return std::unexpected(started.error().text());
    return {};
  };
}

}  // namespace

int wind_down(SetupState& state, const std::expected<void, std::string>& window_result) {
  wind_down_state(state);
  if (window_result) return 0;
  os::show_error_box(std::string(tr(Text::MessageCaption)),
                     tr(Text::WindowFailed, {{"reason", window_result.error()}}));
  return 1;
}

namespace {

std::string_view mode_name(const RunStart& start) {
  if (start.app_update) return "the app's update";
  const RunMode mode = start.mode;
  switch (mode) {
    case RunMode::Install: return "install";
    case RunMode::Repair: return "repair";
    case RunMode::Uninstall: return "uninstall";
  }
  return "install";
}

std::string_view face_name(Face face) {
  switch (face) {
    case Face::Window: return "window";
    case Face::Passive: return "passive";
    case Face::Silent: return "silent";
  }
  return "window";
}

// What this folder held before the run, for the log.
std::string installed_before(const std::string& folder) {
  const auto build = install::read_current_build_id(folder);
  if (!build) return "nothing installed in " + folder;
  return "installed in " + folder + ": build " + *build;
}

int finish(const install::RunResult& result, RunLog* log) {
  if (log) {
    std::string line = "outcome: " + std::string(install::outcome_name(result.outcome)) + ", exit code " +
                       std::to_string(result.exit_code());
    if (!result.message.empty()) line += ": " + result.message;
    log->line(line);
  }
  return result.exit_code();
}

// --layout: no window, whatever the face; the outcome on the console.
install::RunResult make_layout(const std::string& folder, const std::string& base_url,
                               const std::shared_ptr<SetupState>& state) {
  std::string base = base_url;
  while (base.ends_with('/')) base.pop_back();
  const auto copied = install::run_layout(install::LayoutJob{folder, base, state});
  if (!copied) {
    os::write_to_console(copied.error().shown() + "\n", os::ConsoleStream::Error);
    return install::RunResult::failed(copied.error());
  }
  os::write_to_console("Copied Tolva " + copied->version + " (build " + copied->build + ") into " + folder + ".\n",
                       os::ConsoleStream::Output);
  return install::RunResult::done();
}

int refuse_command_line(const std::string& reason) {
  os::write_to_console(reason + "\n" + std::string(kSeeHelp) + "\n", os::ConsoleStream::Error);
  return install::kExitBadCommandLine;
}

// The app's check: its one line on standard output, whatever the answer.
// The administrator's source, as an update would use it, when there is one.
int check_for_update(const CheckForUpdate& check, std::string base_url) {
  const os::Policy policy = os::read_policy();
  if (!policy.release_source.empty()) {
    auto place = release_place(policy.release_source, "The policy value ReleaseSource");
    if (!place) return refuse_command_line(place.error());
    base_url = std::move(*place);
  }
  const install::UpdateCheck answer = install::check_for_update(check.install_folder, base_url, policy.updates);
  os::write_to_console(install::update_check_json(answer) + "\n", os::ConsoleStream::Output);
  return answer.result.exit_code();
}

}  // namespace

int run_setup(int argc, char** argv, std::string base_url) {
  net::start_tls_stack();
  const os::SplitCommandLine command_line = os::own_command_line(argc, argv);
  const std::string own_path = os::own_executable_path().value_or(std::string());
  const Behaviour behaviour = choose_behaviour(command_line.arguments, own_path);
  if (const auto* cleanup = std::get_if<CleanupExit>(&behaviour)) return cleanup->exit_code;
  if (std::holds_alternative<LauncherStarted>(behaviour)) return 0;
  if (std::holds_alternative<ShowHelp>(behaviour)) {
    os::write_to_console(kHelpText, os::ConsoleStream::Output);
    return 0;
  }
  if (const auto* bad = std::get_if<BadCommandLine>(&behaviour)) return refuse_command_line(bad->reason);
  if (const auto* check = std::get_if<CheckForUpdate>(&behaviour)) return check_for_update(*check, base_url);
  if (const auto* restart = std::get_if<StartWhenDone>(&behaviour)) return start_when_done(*restart);

  RunStart start = std::get<RunStart>(behaviour);
  auto state = std::make_shared<SetupState>();
  if (start.log_file) {
    auto log = RunLog::open(*start.log_file);
    if (!log) return refuse_command_line(log.error());
    state->log = std::move(*log);
  }
  RunLog* log = state->log.get();
  set_language(choose_language(os::preferred_ui_languages(), start.language));
  // The administrator's source wins over the command line's; a release beside
  // Setup is looked for only when neither names one.
  const os::Policy policy = os::read_policy();
  std::optional<std::string> source = start.source;
  if (!policy.release_source.empty()) {
    auto place = release_place(policy.release_source, "The policy value ReleaseSource");
    if (!place) {
      refuse_command_line(place.error());
      return finish({install::Outcome::BadCommandLine, place.error()}, log);
    }
    source = std::move(*place);
  }
  if (source) base_url = *source;
  start.allow_expired = start.allow_expired || policy.allow_expired_release;
  if (start.offline && !net::is_release_folder(base_url) && source) {
    const std::string reason = "--offline needs a release folder, and the policy names " + base_url + ".";
    refuse_command_line(reason);
    return finish({install::Outcome::BadCommandLine, reason}, log);
  }
  if (log) {
    log->line("Tolva Setup " + std::string(kSetupVersion) + ": " + std::string(mode_name(start)) + ", " +
              std::string(face_name(start.face)) + ", release server " + base_url + ", language " +
              std::string(current_language()));
  }
  if (start.layout_folder) return finish(make_layout(*start.layout_folder, base_url, state), log);
  if (start.app_update) {
    // The app stays responsive while its update downloads and writes.
    if (!os::enter_background_priority() && log) log->line("couldn't lower Setup's priority; going on");
  }
  App app = make_app(start, std::move(base_url), state);
  app.update_policy = policy.updates;
  if (!source) app.beside_folder = std::string(os::parent_folder(own_path));
  // A folder given on the command line is checked before anything shows, as
  // the folder field's text would be.
  if (start.chosen_folder && !resolve_install_folder(app.options)) {
    const std::string reason = "--install-dir needs a full folder path: " + *start.chosen_folder;
    refuse_command_line(reason);
    return finish({install::Outcome::BadCommandLine, reason}, log);
  }
  if (log) {
    const std::optional<std::string> folder = resolve_install_folder(app.options);
    if (folder) log->line(installed_before(*folder));
  }

  if (start.face == Face::Silent) {
    const install::RunResult result = run_without_window(app);
    if (result.outcome == install::Outcome::BlockedByPolicy) {
      os::write_to_console(result.words.shown() + "\n", os::ConsoleStream::Error);
    }
    return finish(result, log);
  }

  if (start.face == Face::Window && !os::running_as_system_account()) {
    app.other_account = os::other_account_than_desktop();
    if (app.other_account && !own_path.empty() && os::desktop_shell_running()) {
      app.actions.start_as_signed_in = start_again_as_signed_in(own_path, command_line.arguments);
    }
  }
  // The release travels while the window opens and waits for its button.
  app.actions.early_release = install::start_early_release;
  begin_early_release(app);
  std::expected<void, std::string> opened;
  std::optional<App> closed;
  {
    SetupWindow window(std::move(app));
    opened = run_window(WindowSetup{std::string(window_title(start.mode)), scene::window_icon()}, window);
    closed.emplace();
    closed->last_result = window.app().last_result;
  }
  const std::optional<WorkerOutcome> still_running = wind_down_state(*state);
  if (!opened) {
    const std::string message = tr(Text::WindowFailed, {{"reason", opened.error()}});
    os::show_error_box(std::string(tr(Text::MessageCaption)), message);
    return finish({install::Outcome::WindowFailed, message}, log);
  }
  return finish(window_result(*closed, still_running), log);
}

}  // namespace tolva::ui
