#include "install/staging.hpp"

#include "install/layout.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"

namespace tolva::install {
namespace {

std::string could_not(std::string_view verb, const std::string& path, const os::OsError& error) {
  return "Couldn't " + std::string(verb) + " " + path + ": " + error.text();
}

// Both resolve to one file; a path that can't be resolved is a different file.
bool same_file(const std::string& a, const std::string& b) {
  const auto final_a = os::final_path(a);
  const auto final_b = os::final_path(b);
  return final_a && final_b && *final_a == *final_b;
}

}  // namespace

std::expected<std::string, std::string> prepare_staging(const std::string& install_folder,
                                                        const std::string& build_id) {
  const std::string staging = with_suffix(build_folder(install_folder, build_id), kStagingSuffix);
  if (auto removed = os::remove_path(staging); !removed) {
    return std::unexpected(could_not("create", staging, removed.error()));
  }
  if (auto made = os::create_directories(staging); !made) {
    return std::unexpected(could_not("create", staging, made.error()));
  }
  return staging;
}

std::expected<void, std::string> swap_into_place(const std::expected<void, std::string>& download,
                                                 const std::string& staging_folder, const std::string& build_folder) {
  std::expected<void, std::string> result = download;
  if (result) {
    // A repair replaces the build's folder whole; it is never merged.
    if (auto removed = os::remove_path(build_folder); !removed) {
      result = std::unexpected(could_not("replace", build_folder, removed.error()));
    } else if (auto renamed = os::rename_path(staging_folder, build_folder); !renamed) {
      result = std::unexpected(could_not("move Tolva into", build_folder, renamed.error()));
    }
  }
  if (!result) (void)os::remove_path(staging_folder);
  return result;
}

std::expected<void, std::string> install_root_executable(const std::string& install_folder) {
  const auto setup = os::own_executable_path();
  if (!setup) return std::unexpected("Couldn't find Setup itself: " + setup.error().text());
  const std::string target = root_executable(install_folder);
  if (same_file(*setup, target)) return {};
  const std::string temporary = with_suffix(target, kTemporarySuffix);
  if (auto copied = os::copy_file(*setup, temporary); !copied) {
    return std::unexpected(could_not("write", target, copied.error()));
  }
  if (auto renamed = os::rename_path(temporary, target); !renamed) {
    return std::unexpected(could_not("write", target, renamed.error()));
  }
  return {};
}

std::expected<void, std::string> write_current(const std::string& install_folder, const std::string& build_id) {
  const std::string current = os::join_path(install_folder, kCurrentFile);
  const std::string temporary = with_suffix(current, kTemporarySuffix);
  const std::string content = build_id + "\n";
  auto fail = [&](const os::OsError& error) { return std::unexpected(could_not("write", current, error)); };
  auto file = os::File::create(temporary);
  if (!file) return fail(file.error());
  if (auto written = file->write_all_at(content, 0); !written) return fail(written.error());
  if (auto flushed = file->flush(); !flushed) return fail(flushed.error());
  file->close();
  if (auto renamed = os::rename_path(temporary, current); !renamed) return fail(renamed.error());
  return {};
}

void retire_old_builds(const std::string& app, const std::string& keep_build_id) {
  const auto entries = os::list_folder(app);
  if (!entries) return;
  for (const os::FolderEntry& entry : *entries) {
    if (entry.name == keep_build_id) continue;
    const std::string path = os::join_path(app, entry.name);
    if (entry.valid_unicode && entry.name.ends_with(kTrashSuffix)) {
      (void)os::remove_path(path);
      continue;
    }
    // A build whose files are open can't be renamed; a later install retires it.
    const std::string trash = with_suffix(path, kTrashSuffix);
    if (os::rename_path(path, trash)) (void)os::remove_path(trash);
  }
}

}  // namespace tolva::install
