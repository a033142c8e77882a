/*
 * Starts a setup run on the worker and turns its end into the window's status. make_app fills the
 * App, start_run packs the chosen settings into a job for the worker, and poll_worker, called once
 * per frame, collects the outcome. The shared SetupState carries progress from the run to the
 * window, and the App's status tells the screens what to draw.
 */
#include <utility>

#include "install/legacy_uninstaller.hpp"
#include "list/release_pointer.hpp"
#include "ui/app.hpp"

namespace tolva::ui {

RunActions real_run_actions() {
  RunActions actions;
  actions.launch = install::launch_installed_app;
  return actions;
}

std::string_view window_title(RunMode mode) {
  return mode == RunMode::Uninstall ? "Uninstall Tolva" : "Tolva Setup";
}

App make_app(const WindowStart& start, std::string base_url, std::shared_ptr<SetupState> state) {
  App app;
  app.mode = start.mode;
  while (base_url.ends_with('/')) base_url.pop_back();
  // The name is taken before the next line moves base_url away.
  app.server = list::server_name(base_url);
  app.base_url = std::move(base_url);
  std::optional<std::string> fixed;
  if (start.mode != RunMode::Install) fixed = start.install_folder;
  app.options = initial_install_options(fixed);
  app.state = std::move(state);
  return app;
}

bool start_run(App& app) {
  std::shared_ptr<SetupState> state = app.state;
  state->progress.bytes_in_all.store(0);
  state->clear_live_build();
  const std::optional<std::string> folder = resolve_install_folder(app.options);

  WorkerBody body;
  if (app.mode == RunMode::Uninstall) {
    // The body holds its own copies of the action and the job, so it does not depend on the App
    // while it runs.
    body = [run = app.actions.uninstall, job = install::UninstallJob{*app.options.fixed_folder, state}] {
      return run(job);
    };
  } else {
    if (!folder) {
      app.status = {StatusKind::Failed, std::string(kChooseFullPath)};
      return false;
    }
    body = [run = app.actions.install,
            job = install::InstallJob{*folder, app.base_url, app.options.desktop_shortcut, state}] {
      return run(job);
    };
  }
  state->worker.start(std::move(body));
  app.status = {StatusKind::Working, {}};
  return true;
}

void poll_worker(App& app) {
  std::optional<WorkerOutcome> outcome = app.state->worker.collect_if_ended();
  if (!outcome) return;
  if (auto failure = outcome->failure_text()) {
    app.status = {StatusKind::Failed, std::move(*failure)};
    return;
  }
  if (app.mode == RunMode::Uninstall) {
    app.status = {StatusKind::Done, {}};
    return;
  }
  // A finished install or repair still has to launch the app: only a successful launch asks the
  // window to close, and a failed one shows its error instead.
  const std::optional<std::string> folder = resolve_install_folder(app.options);
  const auto launched = folder ? app.actions.launch(*folder) : std::expected<void, std::string>(
                                                                   std::unexpect, std::string(kChooseFullPath));
  if (!launched) {
    app.status = {StatusKind::Failed, launched.error()};
    return;
  }
  app.close_requested = true;
  // Working keeps the progress screen up until the window closes.
  app.status = {StatusKind::Working, {}};
}

}  // namespace tolva::ui
