#include "install/install_run.hpp"

#include "download/parallel_download.hpp"
#include "install/current_file.hpp"
#include "install/early_release.hpp"
#include "install/fault_point.hpp"
#include "install/fetch_notes.hpp"
#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/legacy_uninstaller.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "install/release_floor.hpp"
#include "install/root_executable.hpp"
#include "install/staging.hpp"
#include "list/release_fetch.hpp"
#include "net/fetch_bytes.hpp"
#include "net/folder_source.hpp"
#include "os/filesystem.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"

namespace tolva::install {
namespace {

using text::Failure;
using text::Row;

class StagingGuard {
 public:
  explicit StagingGuard(std::string folder) : folder_(std::move(folder)) {}
  ~StagingGuard() {
    if (!folder_.empty()) (void)os::remove_path(folder_);
  }
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  void dismiss() { folder_.clear(); }
  // Now rather than at the end: what is free on the disk is then measured
  // without the staging folder's partial files.
  void remove_now() {
    if (!folder_.empty()) (void)os::remove_path(folder_);
    folder_.clear();
  }

 private:
  std::string folder_;
};

// The app folder a first install makes goes again with a run that fails or is
// cancelled before a build is in it: an install that never happened leaves
// nothing of itself. One that was there before stays, whatever it holds.
class AppFolderGuard {
 public:
  explicit AppFolderGuard(std::string folder)
      : folder_(os::path_kind(folder) == os::PathKind::Missing ? std::move(folder) : std::string()) {}
  ~AppFolderGuard() {
    if (folder_.empty()) return;
    const auto entries = os::list_folder(folder_);
    if (entries && entries->empty()) (void)os::remove_path(folder_);
  }
  AppFolderGuard(const AppFolderGuard&) = delete;
  AppFolderGuard& operator=(const AppFolderGuard&) = delete;
  void dismiss() { folder_.clear(); }

 private:
  std::string folder_;
};

}  // namespace

std::expected<std::string, text::Failure> release_source(const InstallJob& job) {
  if (net::is_release_folder(job.base_url)) return job.base_url;
  if (!job.beside_folder.empty()) {
    const std::string pointer = os::join_path(os::join_path(job.beside_folder, "downloads"), "rollout.json");
    if (os::path_kind(pointer) == os::PathKind::File) {
      const std::shared_ptr<net::HttpAgent> agent = net::new_http_agent(job.beside_folder);
      const auto carried = list::fetch_live_build(*agent, job.beside_folder, job.context->cancel_flag(), job.release_keys);
      if (carried) return job.beside_folder;
      if (job.offline) return std::unexpected(carried.error());
      job.context->step("the release beside Setup can't be used (" + carried.error().english() + "); asking the server");
    }
  }
  if (job.offline) return std::unexpected(text::failure(Row::Unreachable, text::Text::NoReleaseFolder));
  return job.base_url;
}

Failure tolva_running() { return text::failure(Row::TolvaRunning, text::Text::TolvaRunning); }

std::expected<void, Failure> run_install(const InstallJob& job) {
  // One spelling of the folder for files, shortcuts, the entry and the lock.
  const auto canonical = os::canonical_full_path(job.install_folder);
  if (!canonical) return std::unexpected(text::failure(Row::Failed, text::Text::NotAFullPath));
  const std::string folder = resolve_folder_link(*canonical);
  RunContext& context = *job.context;

  context.step("install folder " + folder);
  // The folder first, since the lock lives in it. Making it and proving it
  // writable change nothing another run could mind; a clean-up that removes
  // the folder meanwhile leaves it to be made again.
  std::optional<FolderLock> lock;
  for (int attempt = 0; !lock; ++attempt) {
    if (auto writable = check_folder_writable(folder); !writable) {
      context.note_failure({.kind = net::FailureKind::FolderNotWritable});
      return writable;
    }
    auto locked = lock_install_folder(folder);
    if (locked) {
      lock.emplace(std::move(*locked));
    } else if (locked.error().problem != FolderLockProblem::FolderMissing || attempt == 2) {
      return std::unexpected(lock_failure(locked.error()));
    }
  }
  if (!job.app_update && is_running_from(folder)) return std::unexpected(tolva_running());
  // Before anything else: the current build, if a killed swap left it aside,
  // so that a run that fails from here on still leaves a launchable app.
  (void)restore_current_build(folder);
  remove_root_executables_aside(folder);
  fault_point("legacy");
  if (auto legacy = run_legacy_uninstaller(folder, context.cancel_flag()); !legacy) return legacy;
  fault_point("fetch");

  const list::SequenceFloors floors = installed_floors(folder);
  // The release looked for while the window waited, when it is still the
  // one this run would find: its agent, pointer and file list, so that the
  // pieces start at once.
  std::optional<FoundRelease> early;
  if (job.early) {
    EarlyRelease::Taken taken = job.early->take(job, floors, context);
    if (taken.failure) return std::unexpected(std::move(*taken.failure));
    early = std::move(taken.found);
    context.step(early ? "the release found before the button: build " + early->live.build
                       : std::string("the release found before the button can't be used; asking again"));
  }
  const auto source = early ? std::expected<std::string, Failure>(early->source) : release_source(job);
  if (!source) return std::unexpected(source.error());
  if (*source != job.base_url) context.step("a release beside Setup, in " + *source);
  // One agent, with its connections and name cache, for the whole run.
  const std::shared_ptr<net::HttpAgent> agent = early ? early->agent : net::new_http_agent(*source);
  // The kind of the step's failure, as the agent and the fetches saw it:
  // the last one noted since the step began.
  const LastFailureKind last_kind = listen_to_fetches(*agent, job.context);
  const auto tell_kind = [&] {
    if (!context.cancel_flag()) context.note_failure({.kind = last_kind->load()});
  };
  // A fetch cut short by the cancel flag ends the run as the download's
  // cancel does, not as a server that couldn't be reached.
  const auto stopped = [&](const Failure& error) {
    tell_kind();
    return std::unexpected(context.cancel_flag() ? download::cancelled_failure() : error);
  };
  if (!early) context.step("asking for the live release");
  const auto live = early ? std::expected<list::LiveBuild, Failure>(early->live)
                          : list::fetch_live_build(*agent, *source, context.cancel_flag(), job.release_keys);
  if (!live) return stopped(live.error());
  // Never back to a release older than the one installed here, nor from a
  // pointer past its expiry.
  if (auto fresh = list::check_live_build_fresh(*source, *live, floors, job.release_keys, job.allow_expired); !fresh) {
    return std::unexpected(fresh.error());
  }
  const list::SequenceFloors raised = list::floors_after(floors, *live, job.release_keys);
  context.publish_live_build(*live);
  const std::string target = build_folder(folder, live->build);
  if (job.app_update && read_current_build_id(folder) == live->build && os::path_kind(target) == os::PathKind::Folder) {
    context.step("build " + live->build + " is current already");
    if (auto floor = write_folder_floors(folder, raised); !floor) return floor;
    // An update stopped after the switch left Windows with the old version.
    const RegistrationRecord registered = read_registration(folder);
    if (!registered.entry || registered.version != live->version) {
      const auto files = list::fetch_build_files(*agent, *source, *live, context.cancel_flag(), job.release_keys);
      if (!files) return stopped(files.error());
      context.step("registering Tolva " + live->version + " with Windows");
      const std::uint32_t size_kib = estimated_size_kib(folder, files->total_size);
      if (auto again = register_with_windows(folder, *live, raised, size_kib, registered.desktop_shortcut,
                                             job.language_id);
          !again) {
        return std::unexpected(text::failure(Row::Failed, again.error()));
      }
    }
    // What earlier updates had to leave (a build the app ran from then) goes
    // now if nothing holds it any more.
    retire_old_builds(app_folder(folder), live->build);
    return {};
  }
  // The live build's own folder is replaced whole: never while the app runs
  // from it (a build taken back after a newer one was withdrawn).
  if (job.app_update && os::path_kind(target) != os::PathKind::Missing && anything_held_in(target)) {
    return std::unexpected(tolva_running());
  }
  if (!early) context.step("reading the file list of build " + live->build);
  last_kind->store(net::FailureKind::Unknown);
  const auto files = early ? std::expected<list::BuildFiles, Failure>(std::move(early->files))
                           : list::fetch_build_files(*agent, *source, *live, context.cancel_flag(), job.release_keys);
  if (!files) return stopped(files.error());

  // A disk without room for the build, whatever step met it first: the
  // window says how much is needed and free.
  const auto tell_room_or_kind = [&] {
    const auto free = os::free_space(folder);
    if (free && *free < files->total_size && !context.cancel_flag()) {
      context.note_failure({.kind = net::FailureKind::DiskFull, .needed_bytes = files->total_size, .free_bytes = *free});
    } else {
      tell_kind();
    }
  };
  last_kind->store(net::FailureKind::Unknown);
  AppFolderGuard made_app{app_folder(folder)};
  fault_point("stage");
  const auto staging = prepare_staging(folder, live->build, *files);
  if (!staging) {
    tell_room_or_kind();
    return std::unexpected(staging.error());
  }
  // Whatever ends the run from here on, an exception included, takes the
  // staging folder with it unless it has become the build folder.
  StagingGuard guard{*staging};
  fault_point("download");
  context.step("downloading " + std::to_string(files->total_size) + " bytes into " + *staging);
  const auto downloaded =
      download::download_build(*agent, *source, *files, *staging, context.progress_counters(),
                               context.cancel_flag(), installed_builds(folder, live->build),
                               [&context](std::string_view line) { context.step(line); });
  fault_point("swap");
  if (auto swapped = swap_into_place(downloaded, *staging, build_folder(folder, live->build)); !swapped) {
    guard.remove_now();
    tell_room_or_kind();
    return swapped;
  }
  guard.dismiss();
  made_app.dismiss();
  fault_point("root executable");
  context.step("build " + live->build + " in place");
  if (!job.app_update) {
    if (auto root = install_root_executable(folder); !root) return root;
  }
  if (auto whole = check_build_in_place(build_folder(folder, live->build), *files); !whole) return whole;
  fault_point("current");
  // The floor rises before the build becomes current: a run stopped between
  // the two leaves a floor its own build meets, never a lower one.
  if (auto floor = write_folder_floors(folder, raised); !floor) return floor;
  if (auto current = write_current(folder, live->build); !current) return current;
  fault_point("register");
  context.step("registering Tolva " + live->version + " with Windows");
  const std::uint32_t size_kib = estimated_size_kib(folder, files->total_size);
  // An update keeps the desktop as the user left it.
  const bool desktop = job.app_update ? read_registration(folder).desktop_shortcut : job.desktop_shortcut;
  if (auto registered = register_with_windows(folder, *live, raised, size_kib, desktop, job.language_id);
      !registered) {
    return std::unexpected(text::failure(Row::Failed, registered.error()));
  }
  fault_point("retire");
  retire_old_builds(app_folder(folder), live->build);
  fault_point("done");
  return {};
}

}  // namespace tolva::install
