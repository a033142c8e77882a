#include "install/root_executable.hpp"

#include "download/file_step_failure.hpp"
#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/locked_retry.hpp"
#include "os/process.hpp"

namespace tolva::install {
namespace {

// Both resolve to one file; a path that can't be resolved is a different file.
bool same_file(const std::string& a, const std::string& b) {
  const auto final_a = os::final_path(a);
  const auto final_b = os::final_path(b);
  return final_a && final_b && *final_a == *final_b;
}

}  // namespace

std::expected<void, text::Failure> install_root_executable(const std::string& install_folder) {
  const auto setup = os::own_executable_path();
  if (!setup) return std::unexpected(download::file_step_failure(text::Text::CouldntFindSetup, setup.error()));
  const std::string target = root_executable(install_folder);
  if (same_file(*setup, target)) return {};
  const std::string temporary = with_suffix(target, kTemporarySuffix);
  auto fail = [&](const os::OsError& error) {
    return std::unexpected(download::file_step_failure(text::Text::CouldntWrite, target, error));
  };
  // A leftover of an earlier run, or a link planted at the name, goes as it
  // is; the copy is a new file, never written through whatever was there.
  if (auto removed = os::retry_while_locked([&] { return os::remove_path(temporary); }); !removed) {
    return fail(removed.error());
  }
  if (auto copied = os::retry_while_locked([&] { return os::copy_to_new_file(*setup, temporary); }); !copied) {
    return fail(copied.error());
  }
  fault_point("root executable: copied");
  // On disk before the rename: after a power cut the root executable is the
  // old one or the whole new one, never a file of the right size full of zeros.
  {
    auto copy = os::File::open_for_writing(temporary);
    if (!copy) return fail(copy.error());
    if (auto flushed = copy->flush(); !flushed) return fail(flushed.error());
  }
  auto renamed = os::rename_path(temporary, target);
  if (!renamed && os::is_momentary(renamed.error())) {
    // A running program can't be replaced, but it can be renamed: the
    // root executable of an open Repair or Uninstall window goes aside, for
    // a later run to delete once it has ended, and the new one takes its name.
    const std::string aside_name = root_executable_aside_name(os::current_process_id());
    const std::string aside = os::join_path(install_folder, aside_name);
    const auto folder = os::Folder::open(install_folder);
    // A rename that never replaces: whatever has the name already stays.
    if (folder && folder->rename(kRootExecutable, aside_name)) {
      fault_point("root executable: old aside");
      renamed = os::retry_while_locked([&] { return os::rename_path(temporary, target); });
      if (!renamed) {
        (void)folder->rename(aside_name, kRootExecutable);
        return fail(renamed.error());
      }
      (void)os::remove_path(aside);  // gone now unless it still runs
      return {};
    }
    renamed = os::retry_while_locked([&] { return os::rename_path(temporary, target); });
  }
  if (!renamed) return fail(renamed.error());
  return {};
}

void remove_root_executables_aside(const std::string& install_folder) {
  const auto folder = os::Folder::open(install_folder);
  if (!folder) return;
  const auto entries = folder->list();
  if (!entries) return;
  for (const os::FolderEntry& entry : *entries) {
    // One still running stays until a later run.
    if (entry.valid_unicode && is_root_executable_aside_name(entry.name)) (void)folder->remove(entry.name);
  }
}

}  // namespace tolva::install
