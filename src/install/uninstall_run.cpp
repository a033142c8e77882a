#include "install/uninstall_run.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "download/file_step_failure.hpp"
#include "install/fault_point.hpp"
#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/install_run.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/locked_retry.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

constexpr int kCleanupFolderAttempts = 8;

// Hexadecimal from the clock and a counter: unlikely to be taken, and when it
// is, the folder's creation fails and another is tried.
std::string unique_stamp() {
  static std::atomic<std::uint32_t> counter{0};
  const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char text[32];
  std::snprintf(text, sizeof text, "%llx%x", static_cast<unsigned long long>(ticks), static_cast<unsigned>(counter++));
  return text;
}

// "tolva-uninstall-" + process id + "-" + stamp: a folder an uninstall made.
bool is_cleanup_folder_name(std::string_view name) {
  if (!name.starts_with(kCleanupCopyPrefix)) return false;
  name.remove_prefix(kCleanupCopyPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    if (i < dash ? !digit : i > dash && !(digit || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The copies of earlier uninstalls have ended by now; one still running
// keeps its file, and goes with a later sweep.
void sweep_cleanup_copies(const std::string& temp) {
  const auto folder = os::Folder::open(temp);
  if (!folder) return;
  const auto entries = folder->list();
  if (!entries) return;
  for (const os::FolderEntry& entry : *entries) {
    if (entry.valid_unicode && is_cleanup_folder_name(entry.name) && folder->kind(entry.name) == os::PathKind::Folder) {
      (void)folder->remove(entry.name);
    }
  }
}

}  // namespace

std::expected<std::string, text::Failure> prepare_removal(const std::string& install_folder) {
  std::vector<std::string> places;
  const auto temp = os::temp_folder();
  if (temp && os::folder_identity(*temp)) places.push_back(*temp);
  // The temporary folder's own failure is the one told, when nothing serves.
  std::optional<text::Failure> first_failure;
  if (!temp) first_failure = download::file_step_failure(text::Text::CouldntFindTemp, temp.error());
  if (const std::string parent(os::parent_folder(install_folder)); !parent.empty() && (!temp || places.empty())) {
    places.push_back(parent);
  }
  const std::string pid = std::to_string(os::current_process_id());
  const std::string file_name = std::string(kCleanupCopyPrefix) + pid + ".exe";
  const auto setup = os::own_executable_path();
  for (const std::string& place : places) {
    sweep_cleanup_copies(place);
    // A folder nobody else made: a name already taken is never reused.
    std::string folder;
    std::expected<void, os::OsError> made;
    for (int attempt = 0; attempt < kCleanupFolderAttempts; ++attempt) {
      folder = os::join_path(place, std::string(kCleanupCopyPrefix) + pid + "-" + unique_stamp());
      made = os::create_new_folder(folder);
      if (made) break;
    }
    const std::string copy = os::join_path(folder, file_name);
    auto failure = [&](const os::OsError& error) { return download::file_step_failure(text::Text::CouldntPrepareRemoval, copy, error); };
    if (!made) {
      if (!first_failure) first_failure = failure(made.error());
      continue;
    }
    if (!setup) {
      (void)os::remove_path(folder);
      return std::unexpected(failure(setup.error()));
    }
    auto copied = fault_fails("uninstall: copy") ? std::expected<void, os::OsError>(std::unexpected(os::no_room_error()))
                                                 : os::copy_to_new_file(*setup, copy);
    if (!copied) {
      (void)os::remove_path(folder);
      if (!first_failure) first_failure = failure(copied.error());
      continue;
    }
    return copy;
  }
  if (!first_failure) {
    // A temporary folder that isn't there, or is a file: its own words.
    first_failure =
        text::failure(text::Row::Failed, text::Text::PrepareRemovalNotFolder,
                                      {text::arg("path", temp ? *temp : std::string())});
  }
  return std::unexpected(*first_failure);
}

std::expected<void, text::Failure> run_uninstall(const UninstallJob& job) {
  using text::Row;
  if (!is_full_path(job.install_folder)) return std::unexpected(text::failure(Row::Failed, text::Text::NotAFullPath));
  const std::string folder = resolve_folder_link(job.install_folder);
  const auto not_installed = [&] {
    return text::failure(Row::NotInstalled, text::Text::NotInstalled, {text::arg("folder", folder)});
  };
  auto lock = lock_install_folder(folder);
  if (!lock) {
    if (lock.error().problem == FolderLockProblem::FolderMissing) return std::unexpected(not_installed());
    return std::unexpected(lock_failure(lock.error()));
  }
  if (!holds_install(folder)) return std::unexpected(not_installed());
  if (is_running_from(folder)) {
    return std::unexpected(text::failure(Row::TolvaRunning, text::Text::TolvaRunning));
  }
  os::initialize_com();
  // The copy first: if it can't be made, nothing has changed and the user
  // can still uninstall from Apps & features.
  fault_point("uninstall: copy");
  const auto copy = prepare_removal(folder);
  if (!copy) return std::unexpected(copy.error());
  // A run that fails from here on leaves no hand-over, so the copy goes too.
  auto failed = [&](const std::expected<void, text::Message>& result) {
    (void)os::remove_path(std::string(os::parent_folder(*copy)));
    return std::unexpected(text::failure(Row::Failed, result.error()));
  };
  // Kept for the clean-up: should it give up with the install still whole,
  // it puts this back rather than leave an install nobody can find.
  const RegistrationRecord registration = read_registration(folder);
  fault_point("uninstall: shortcuts");
  if (auto removed = remove_shortcuts(folder); !removed) return failed(removed);
  if (auto removed = remove_registration(folder); !removed) return failed(removed);
  fault_point("uninstall: hand over");
  // The lock goes with the hand-over: a Setup started meanwhile finds the
  // folder busy until the clean-up is done, instead of installing into a
  // folder about to be deleted.
  job.context->leave_removal(
      RemovalHandOver{*copy, folder, std::make_shared<FolderLock>(std::move(*lock)), registration});
  return {};
}

}  // namespace tolva::install
