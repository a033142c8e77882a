#include <utility>

#include "install/app_launch.hpp"
#include "list/release_pointer.hpp"
#include "os/account.hpp"
#include "ui/window/app.hpp"
#include "ui/core/failure_advice.hpp"
#include "ui/core/language_choice.hpp"
#include "ui/core/texts.hpp"
#include "ui/core/wind_down.hpp"

namespace tolva::ui {

RunActions real_run_actions() {
  RunActions actions;
  actions.launch = install::launch_installed_app;
  return actions;
}

std::string_view window_title(RunMode mode) {
  return tr(mode == RunMode::Uninstall ? Text::UninstallWindowTitle : Text::WindowTitle);
}

App make_app(const RunStart& start, std::string base_url, std::shared_ptr<SetupState> state) {
  App app;
  app.mode = start.mode;
  app.face = start.face;
  app.app_update = start.app_update;
  while (base_url.ends_with('/')) base_url.pop_back();
  app.server = list::server_name(base_url);
  app.base_url = std::move(base_url);
  app.offline = start.offline;
  app.allow_expired = start.allow_expired;
  std::optional<std::string> fixed;
  if (start.mode != RunMode::Install) fixed = start.install_folder;
  app.options = initial_install_options(fixed);
  // The command line's folder is the folder field's text, resolved as typed.
  if (start.chosen_folder && !fixed) app.options.folder_text = *start.chosen_folder;
  app.options.desktop_shortcut = start.desktop_shortcut;
  app.state = std::move(state);
  return app;
}

namespace {

// The install job the button starts, or the early look stands in for.
install::InstallJob install_job(const App& app, std::string folder) {
  install::InstallJob job{std::move(folder), app.base_url, app.options.desktop_shortcut, app.state};
  job.language_id = windows_language_id(current_language());
  job.beside_folder = app.beside_folder;
  job.offline = app.offline;
  job.allow_expired = app.allow_expired;
  job.app_update = app.app_update;
  job.release_keys = app.release_keys;
  return job;
}

}  // namespace

void begin_early_release(App& app) {
  if (app.early_considered) return;
  app.early_considered = true;
  if (!app.actions.early_release || app.face != Face::Window || app.mode == RunMode::Uninstall || app.app_update ||
      app.other_account || app.runs_started != 0 || os::running_as_system_account()) {
    return;
  }
  const std::optional<std::string> folder = resolve_install_folder(app.options);
  app.state->early = app.actions.early_release(install_job(app, folder.value_or(std::string())),
                                               [log = app.state->log](std::string_view line) {
                                                 if (log) log->line(line);
                                               });
}

bool start_run(App& app) {
  // Refused before anything is touched: the system account's profile and
  // registry are nobody's.
  if (os::running_as_system_account()) {
    const text::Failure refused = text::failure(text::Row::SystemAccount, text::Text::SystemAccount);
    app.status = {StatusKind::Failed, refused.shown()};
    app.last_result = install::RunResult::failed(refused);
    return false;
  }
  // The administrator's word comes before anything is asked of the server.
  if (app.app_update && app.update_policy == os::UpdatePolicy::Off) {
    const text::Failure refused = text::failure(text::Row::BlockedByPolicy, text::Text::UpdatesOff);
    app.status = {StatusKind::Failed, refused.shown()};
    app.last_result = install::RunResult::failed(refused);
    return false;
  }
  std::shared_ptr<SetupState> state = app.state;
  state->progress.bytes_in_all.store(0);
  state->clear_live_build();
  const std::optional<std::string> folder = resolve_install_folder(app.options);

  WorkerBody body;
  if (app.mode == RunMode::Uninstall) {
    body = [run = app.actions.uninstall, job = install::UninstallJob{*app.options.fixed_folder, state}] {
      return run(job);
    };
  } else {
    if (!folder) {
      const text::Failure refused = text::failure(text::Row::Failed, Text::ChooseFullPath);
      app.status = {StatusKind::Failed, refused.shown()};
      app.last_result = install::RunResult::failed(refused);
      return false;
    }
    install::InstallJob job = install_job(app, *folder);
    job.early = state->early;
    body = [run = app.actions.install, job = std::move(job)] { return run(job); };
  }
  (void)state->take_failure_facts();
  state->worker.start(std::move(body));
  ++app.runs_started;
  app.status = {StatusKind::Working, {}};
  return true;
}

install::RunResult result_of(const WorkerOutcome& outcome) {
  if (auto failure = outcome.failure()) return install::RunResult::failed(*failure);
  return install::RunResult::done();
}

void poll_worker(App& app) {
  std::optional<WorkerOutcome> outcome = app.state->worker.collect_if_ended();
  if (!outcome) return;
  app.last_result = result_of(*outcome);
  if (auto failure = outcome->failure()) {
    app.status = {StatusKind::Failed, failure->shown(), failure_advice(app.state->take_failure_facts())};
    return;
  }
  if (app.mode == RunMode::Uninstall) {
    app.status = {StatusKind::Done, {}};
    return;
  }
  // Nobody may be at the screen to meet the app: only the window face starts it.
  if (app.face == Face::Window) {
    const std::optional<std::string> folder = resolve_install_folder(app.options);
    const auto launched = folder ? app.actions.launch(*folder)
                                 : std::expected<void, text::Message>(std::unexpect, text::Message(Text::ChooseFullPath));
    if (!launched) {
      const text::Failure failure = text::failure(text::Row::Failed, launched.error());
      app.status = {StatusKind::Failed, failure.shown()};
      app.last_result = install::RunResult::failed(failure);
      return;
    }
  }
  app.close_requested = true;
  app.status = {StatusKind::Working, {}};
}

void passive_frame(App& app, double now) {
  if (!app.passive_started && app.status.kind == StatusKind::Idle) {
    app.passive_started = true;
    start_run(app);
  }
  if (app.status.kind == StatusKind::Done) app.close_requested = true;
  if (app.status.kind != StatusKind::Failed) return;
  if (!app.failure_shown_at) app.failure_shown_at = now;
  if (now - *app.failure_shown_at >= kPassiveFailureSeconds) app.close_requested = true;
}

install::RunResult run_without_window(App& app) {
  if (!start_run(app)) return app.last_result.value_or(install::RunResult::failed(unexpected_problem()));
  const std::optional<WorkerOutcome> outcome = app.state->worker.wait_for_end();
  start_cleanup_copy(*app.state);
  return outcome ? result_of(*outcome) : install::RunResult::failed(unexpected_problem());
}

install::RunResult window_result(const App& app, const std::optional<WorkerOutcome>& still_running) {
  if (still_running) {
    // The window's close set the cancel flag: a run it stopped, whichever
    // step noticed first and in whatever words, was cancelled.
    install::RunResult result = result_of(*still_running);
    if (!result.ok()) result.outcome = install::Outcome::Cancelled;
    return result;
  }
  if (app.last_result) return *app.last_result;
  return install::RunResult::failed(text::failure(text::Row::Cancelled, text::Text::ClosedBeforeTheEnd));
}

int window_exit_code(const App& app, const std::optional<WorkerOutcome>& still_running) {
  return window_result(app, still_running).exit_code();
}

}  // namespace tolva::ui
