// The window's app object: what the screens show and change, created when
// the window opens and kept until it closes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "install/early_release.hpp"
#include "install/install_run.hpp"
#include "install/run_outcome.hpp"
#include "install/uninstall_run.hpp"
#include "os/account.hpp"
#include "os/policy.hpp"
#include "scene/scene_textures.hpp"
#include "ui/core/install_options.hpp"
#include "ui/core/progress_watch.hpp"
#include "ui/core/run_mode.hpp"
#include "ui/core/setup_state.hpp"

namespace tolva::ui {

enum class StatusKind : std::uint8_t { Idle, Working, Failed, Done };

struct WindowStatus {
  StatusKind kind = StatusKind::Idle;
  std::string message;  // Failed only
  std::string advice;   // Failed only: what to do next, under the message; may be empty
};

// What the buttons set going; the real install, uninstall and launch unless
// a test puts its own in.
struct RunActions {
  std::function<std::expected<void, text::Failure>(const install::InstallJob&)> install = install::run_install;
  std::function<std::expected<void, text::Failure>(const install::UninstallJob&)> uninstall =
      install::run_uninstall;
  std::function<std::expected<void, text::Message>(const std::string&)> launch;
  // Starts Setup anew, with the same arguments, as the user signed in to the
  // desktop; empty when it can't be offered.
  std::function<std::expected<void, std::string>()> start_as_signed_in;
  // Starts looking for the release while the welcome screen waits; empty
  // (unless the entry point sets it): the release is looked for only once
  // the button is pressed.
  std::function<std::shared_ptr<install::EarlyRelease>(install::InstallJob, std::function<void(std::string_view)>)>
      early_release;
};
RunActions real_run_actions();

// How long a passive window shows a failure before it closes itself.
inline constexpr double kPassiveFailureSeconds = 5.0;

struct App {
  RunMode mode = RunMode::Install;
  Face face = Face::Window;
  bool app_update = false;  // the run is the app's update (RunStart::app_update)
  // What the administrator allows the app's update; read by the entry point.
  os::UpdatePolicy update_policy = os::UpdatePolicy::Automatic;
  std::string base_url;
  std::string server;  // the base URL's server name, shown in texts
  // Where a carried release may lie, when nothing named a source; offline,
  // and whether a folder's expired release is taken (see InstallJob).
  std::string beside_folder;
  bool offline = false;
  bool allow_expired = false;
  InstallOptions options;
  std::shared_ptr<SetupState> state;
  WindowStatus status;
  // Setup runs as another account than the desktop's: nothing may be done
  // for that account by mistake, so the screens offer only a start as the
  // signed-in user.
  std::optional<os::OtherAccount> other_account;
  RunActions actions = real_run_actions();
  scene::SceneTextures textures;
  void* native_window = nullptr;
  bool close_requested = false;
  // How the last run that ended ended; the exit code is its.
  std::optional<install::RunResult> last_result;
  // Passive: whether the run has been started, and when its failure showed.
  bool passive_started = false;
  std::optional<double> failure_shown_at;
  // The line under the progress label, watching the run started last.
  ProgressWatch watch;
  std::uint64_t runs_started = 0;
  std::uint64_t runs_watched = 0;
  // Whether the early look for the release was considered (it runs at most
  // once, before the first run).
  bool early_considered = false;
  // The keys the release is checked against: the ones built in, unless a
  // test stands in for another Setup.
  std::span<const std::string> release_keys = list::release_public_keys();
};

// The title bar's text for a run mode.
std::string_view window_title(RunMode mode);

App make_app(const RunStart& start, std::string base_url, std::shared_ptr<SetupState> state);

// While the welcome or repair screen waits for its button: starts looking
// for the release the button would install, with the same source, keys and
// policies, so that pressing it starts the pieces at once. Only the window
// face, before the first run; never for the app's update, for another
// account's Setup or for the system account. Does nothing a second time.
void begin_early_release(App& app);

// Starts the worker of the run mode; false (and Failed) when the folder text
// gives no install folder, or the administrator turned the app's update off.
bool start_run(App& app);

// Collects an ended worker and sets the status from its outcome; after a
// successful install it starts the app (in the window face only) and asks
// the window to close.
void poll_worker(App& app);

// The passive face, once a frame before poll_worker: starts the run at once,
// and closes the window after its end (a failure after
// kPassiveFailureSeconds of being shown). now is the window's clock.
void passive_frame(App& app, double now);

// The silent face: the same run as the window's button, on the same worker,
// waited for here; the clean-up copy follows a successful uninstall.
install::RunResult run_without_window(App& app);

// The typed result of a worker's end.
install::RunResult result_of(const WorkerOutcome& outcome);

// The process's exit code after the window: the run that was still going
// when it closed, else the last run that ended, else cancelled.
install::RunResult window_result(const App& app, const std::optional<WorkerOutcome>& still_running);
int window_exit_code(const App& app, const std::optional<WorkerOutcome>& still_running);
inline const std::string_view kClosedBeforeTheEnd = text::english(text::Text::ClosedBeforeTheEnd);

}  // namespace tolva::ui
