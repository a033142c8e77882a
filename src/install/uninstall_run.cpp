#include "install/uninstall_run.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "install/fault_point.hpp"
#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/install_run.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/locked_retry.hpp"
#include "os/process.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

// The folder appears in the command as a whole path: followed by a separator,
// a quote or the end, so that "...\\Tolva" never claims "...\\Tolva Beta".
bool contains_folder(const std::string& command, const std::string& folder) {
  const std::string haystack = os::unicode_lowercase(command);
  const std::string needle = os::unicode_lowercase(folder);
  if (needle.empty()) return false;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if (end == haystack.size() || haystack[end] == '\\' || haystack[end] == '/' || haystack[end] == '"') return true;
  }
  return false;
}

std::optional<std::string> read_string(std::string_view key, const std::string& name) {
  const auto opened = os::RegistryKey::open(std::string(key), /*writable=*/false);
  if (!opened) return std::nullopt;
  auto value = opened->get_string(name);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::unexpected<std::string> settings_failure(const os::OsError& error) {
  return std::unexpected("Couldn't remove Tolva's settings from Windows: " + os::registry_message(error));
}

constexpr int kCleanupFolderAttempts = 8;

std::string parent_folder(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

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

std::expected<void, std::string> remove_shortcuts(const std::string& install_folder) {
  for (const os::KnownFolder folder : {os::KnownFolder::Programs, os::KnownFolder::Desktop}) {
    const auto location = os::known_folder(folder);
    if (!location) continue;
    const std::string shortcut = os::join_path(*location, kShortcutName);
    // A shortcut the user pointed elsewhere, or another install's, stays.
    if (!is_own_shortcut(shortcut, install_folder)) continue;
    if (auto removed = os::retry_while_locked([&] { return os::remove_file(shortcut); }); !removed) {
      return std::unexpected("Couldn't remove " + shortcut + ": " + removed.error().text());
    }
  }
  return {};
}

std::expected<void, std::string> remove_registration(const std::string& install_folder) {
  if (!is_full_path(install_folder)) return std::unexpected(std::string(kNotAFullPath));
  fault_point("uninstall: settings");
  if (const auto command = read_string(kProtocolCommandKey, ""); command && contains_folder(*command, install_folder)) {
    if (auto deleted = os::delete_registry_tree(std::string(kProtocolKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  if (const auto command = read_string(kRunKey, std::string(kRunValue));
      command && contains_folder(*command, install_folder)) {
    auto key = os::RegistryKey::open(std::string(kRunKey), /*writable=*/true);
    if (!key) return settings_failure(key.error());
    if (auto deleted = key->delete_value(std::string(kRunValue)); !deleted) return settings_failure(deleted.error());
  }
  // The entry is what lets the user start the uninstall again: it goes last,
  // after everything else that can fail.
  fault_point("uninstall: entry");
  const auto location = read_string(kUninstallKey, "InstallLocation");
  // An entry left with none of its values by a removal cut short says
  // nothing and is nobody else's: it goes.
  if (!location && !read_string(kUninstallKey, "UninstallString") && !read_string(kUninstallKey, "DisplayName") &&
      os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false)) {
    if (auto deleted = os::delete_registry_tree(std::string(kUninstallKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  if (location && same_folder(*location, install_folder)) {
    // Value by value, with InstallLocation last: neither a power cut nor a
    // kill on the way (deleting a key's values is no single step) leaves an
    // entry that no longer says which folder it is, which no uninstall would
    // then take for its own.
    auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/true);
    if (!key) return settings_failure(key.error());
    for (const std::string_view name : {std::string_view("UninstallString"), std::string_view("DisplayName"),
                                        std::string_view("DisplayVersion"), std::string_view("Publisher"),
                                        std::string_view("DisplayIcon"), std::string_view("NoModify"),
                                        std::string_view("NoRepair"), std::string_view("EstimatedSize"),
                                        kReleaseSequenceValue, kReleaseFloorsValue}) {
      if (auto deleted = key->delete_value(std::string(name));
          !deleted && os::error_kind(deleted.error()) != os::ErrorKind::NotFound) {
        return settings_failure(deleted.error());
      }
    }
    if (auto deleted = os::delete_registry_tree(std::string(kUninstallKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  return {};
}

std::expected<std::string, std::string> prepare_removal(const std::string& install_folder) {
  std::vector<std::string> places;
  const auto temp = os::temp_folder();
  if (temp && os::folder_identity(*temp)) places.push_back(*temp);
  // The temporary folder's own failure is the one told, when nothing serves.
  std::optional<std::string> first_failure;
  if (!temp) first_failure = "Couldn't find the temporary folder: " + temp.error().text();
  if (const std::string parent = parent_folder(install_folder); !parent.empty() && (!temp || places.empty())) {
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
    auto failure = [&](const os::OsError& error) { return "Couldn't prepare the removal in " + copy + ": " + error.text(); };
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
    first_failure = "Couldn't prepare the removal in " + (temp ? *temp : std::string()) + ": it isn't a folder.";
  }
  return std::unexpected(*first_failure);
}

std::expected<void, std::string> run_uninstall(const UninstallJob& job) {
  if (!is_full_path(job.install_folder)) return std::unexpected(std::string(kNotAFullPath));
  const std::string folder = resolve_folder_link(job.install_folder);
  auto lock = lock_install_folder(folder);
  if (!lock) {
    if (lock.error().problem == FolderLockProblem::FolderMissing) {
      return std::unexpected(folder + " doesn't hold a Tolva install.");
    }
    return std::unexpected(lock.error().message);
  }
  if (!holds_install(folder)) return std::unexpected(folder + " doesn't hold a Tolva install.");
  if (is_running_from(folder)) return std::unexpected(std::string(kRunningFromFolder));
  os::initialize_com();
  // The copy first: if it can't be made, nothing has changed and the user
  // can still uninstall from Apps & features.
  fault_point("uninstall: copy");
  const auto copy = prepare_removal(folder);
  if (!copy) return std::unexpected(copy.error());
  // A run that fails from here on leaves no hand-over, so the copy goes too.
  auto failed = [&](std::expected<void, std::string> result) {
    (void)os::remove_path(parent_folder(*copy));
    return result;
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
