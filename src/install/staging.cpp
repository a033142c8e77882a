#include "install/staging.hpp"

#include <algorithm>
#include <unordered_set>

#include "download/file_step_failure.hpp"
#include "install/current_file.hpp"
#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/locked_retry.hpp"
#include "os/path.hpp"
#include "os/process.hpp"

namespace tolva::install {
namespace {

text::Failure could_not(text::Text step, const std::string& path, const os::OsError& error) {
  return download::file_step_failure(step, path, error);
}

// Every folder of the staging tree on disk with its entries: the files'
// bytes are flushed as each is checked, but their names are the folders'.
std::expected<void, os::OsError> flush_folder_tree(const std::string& root) {
  auto top = os::Folder::open(root);
  if (!top) return std::unexpected(top.error());
  // Each level through the one above it: a link swapped in is not followed.
  std::vector<os::Folder> pending;
  pending.push_back(std::move(*top));
  while (!pending.empty()) {
    const os::Folder folder = std::move(pending.back());
    pending.pop_back();
    const auto entries = folder.list();
    if (!entries) return std::unexpected(entries.error());
    for (const os::FolderEntry& entry : *entries) {
      if (entry.valid_unicode && folder.kind(entry.name) == os::PathKind::Folder) {
        auto inner = folder.open_folder(entry.name, /*create=*/false);
        if (!inner) return std::unexpected(inner.error());
        pending.push_back(std::move(*inner));
      }
    }
    if (auto flushed = folder.flush(); !flushed) return flushed;
  }
  return {};
}

// Moves staging into the build's place by renames only, so that the build
// folder there before stays whole and launchable until the new one has
// taken its place: it goes aside as "<build>.trash", comes back if the new
// one can't move in, and is deleted only afterwards.
std::expected<void, text::Failure> move_into_place(const std::string& staging_folder, const std::string& build_folder) {
  const std::string app_path(os::parent_folder(build_folder));
  const std::string build_name(os::last_component(build_folder));
  const std::string staging_name(os::last_component(staging_folder));
  const std::string trash_name = build_name + std::string(kTrashSuffix);
  const auto app = os::Folder::open(app_path);
  if (!app) return std::unexpected(could_not(text::Text::CouldntMoveInto, build_folder, app.error()));
  // The build's names on disk before its folder takes the build's name: a
  // power cut must not leave a current file naming a build without files.
  if (auto flushed = flush_folder_tree(staging_folder); !flushed) {
    return std::unexpected(could_not(text::Text::CouldntMoveInto, build_folder, flushed.error()));
  }

  const bool replacing = app->kind(build_name) != os::PathKind::Missing;
  if (replacing) {
    // A rename never replaces: an older trash of this build goes first.
    if (auto removed = os::retry_while_locked([&] { return app->remove(trash_name); }); !removed) {
      return std::unexpected(could_not(text::Text::CouldntReplace, build_folder, removed.error()));
    }
    if (auto aside = os::retry_while_locked([&] { return app->rename(build_name, trash_name); }); !aside) {
      return std::unexpected(could_not(text::Text::CouldntReplace, build_folder, aside.error()));
    }
    fault_point("swap: previous build aside");
  }
  if (auto moved = os::retry_while_locked([&] { return app->rename(staging_name, build_name); }); !moved) {
    if (replacing) (void)os::retry_while_locked([&] { return app->rename(trash_name, build_name); });
    return std::unexpected(could_not(text::Text::CouldntMoveInto, build_folder, moved.error()));
  }
  // And the new name on disk before the current file may name it.
  if (auto flushed = app->flush(); !flushed) {
    return std::unexpected(could_not(text::Text::CouldntMoveInto, build_folder, flushed.error()));
  }
  fault_point("swap: new build in place");
  // What can't be deleted now (a file still open) goes with a later install.
  if (replacing) (void)os::retry_while_locked([&] { return app->remove(trash_name); });
  return {};
}

// The manifest paths of a build's files and of the folders above them.
struct BuildPaths {
  std::unordered_set<std::string_view> files;
  std::unordered_set<std::string_view> folders;
};

BuildPaths build_paths(const list::BuildFiles& files) {
  BuildPaths paths;
  for (const list::FileEntry& entry : files.files) {
    const std::string_view path = files.path(entry);
    paths.files.insert(path);
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      paths.folders.insert(path.substr(0, slash));
    }
  }
  return paths;
}

// Removes from a kept staging folder, at any depth, every entry that is not
// a file of the build or a real folder above one: what another hand put
// there, and links, which could lead the download's writes elsewhere. A file
// where the build has a folder, or a folder where it has a file, goes too.
std::expected<void, os::OsError> clear_foreign_entries(const os::Folder& folder, const std::string& prefix,
                                                        const BuildPaths& paths) {
  const auto entries = folder.list();
  if (!entries) return std::unexpected(entries.error());
  for (const os::FolderEntry& entry : *entries) {
    const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    const os::PathKind kind = folder.kind(entry.name);
    if (entry.valid_unicode && kind == os::PathKind::File && paths.files.contains(relative)) continue;
    if (entry.valid_unicode && kind == os::PathKind::Folder && paths.folders.contains(relative)) {
      // Through this folder's handle: what is there now, never a link.
      const auto inner = folder.open_folder(entry.name, /*create=*/false);
      if (!inner) return std::unexpected(inner.error());
      if (auto cleared = clear_foreign_entries(*inner, relative, paths); !cleared) return cleared;
      continue;
    }
    if (auto removed = os::retry_while_locked([&] { return folder.remove(entry.name); }); !removed) return removed;
  }
  return {};
}

}  // namespace

std::expected<std::string, text::Failure> prepare_staging(const std::string& install_folder, const std::string& build_id,
                                                        const list::BuildFiles& files) {
  const std::string app = app_folder(install_folder);
  const std::string staging = with_suffix(build_folder(install_folder, build_id), kStagingSuffix);
  // An app that is a link or junction would lead the install elsewhere: the
  // link itself goes, never what it points to.
  if (os::path_kind(app) == os::PathKind::Other) {
    if (auto removed = os::retry_while_locked([&] { return os::remove_path(app); }); !removed) {
      return std::unexpected(could_not(text::Text::CouldntCreate, staging, removed.error()));
    }
  }
  if (os::path_kind(staging) == os::PathKind::Folder) {
    // Left by an interrupted run of this build: every piece in it is proved
    // by its digest before use, so it stays, with only the build's files.
    const auto folder = os::Folder::open(staging);
    auto cleared = folder ? clear_foreign_entries(*folder, "", build_paths(files))
                          : std::expected<void, os::OsError>(std::unexpected(folder.error()));
    if (!cleared) return std::unexpected(could_not(text::Text::CouldntCreate, staging, cleared.error()));
  } else if (auto removed = os::retry_while_locked([&] { return os::remove_path(staging); }); !removed) {
    return std::unexpected(could_not(text::Text::CouldntCreate, staging, removed.error()));
  }
  if (auto made = os::create_directories(staging); !made) {
    return std::unexpected(could_not(text::Text::CouldntCreate, staging, made.error()));
  }
  return staging;
}

std::vector<std::string> installed_builds(const std::string& install_folder, const std::string& build_id) {
  const std::string app_path = app_folder(install_folder);
  const auto app = os::Folder::open(app_path);
  if (!app) return {};
  const auto entries = app->list();
  if (!entries) return {};
  std::vector<std::string> names;
  for (const os::FolderEntry& entry : *entries) {
    if (entry.valid_unicode && list::is_build_id(entry.name) && app->kind(entry.name) == os::PathKind::Folder) {
      names.push_back(entry.name);
    }
  }
  const std::string current = read_current_build_id(install_folder).value_or("");
  const auto rank = [&](const std::string& name) { return name == build_id ? 0 : name == current ? 1 : 2; };
  std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  std::vector<std::string> folders;
  for (const std::string& name : names) folders.push_back(os::join_path(app_path, name));
  return folders;
}

std::expected<void, text::Failure> swap_into_place(const std::expected<void, text::Failure>& download,
                                                   const std::string& staging_folder, const std::string& build_folder) {
  std::expected<void, text::Failure> result = download;
  if (result) result = move_into_place(staging_folder, build_folder);
  if (!result) (void)os::retry_while_locked([&] { return os::remove_path(staging_folder); });
  return result;
}

std::expected<void, text::Failure> check_build_in_place(const std::string& build_folder, const list::BuildFiles& files) {
  for (const list::FileEntry& entry : files.files) {
    const std::string_view path = files.path(entry);
    const auto size = os::file_size(list::local_path(build_folder, path));
    if (!size || *size != entry.size) {
      return std::unexpected(text::failure(text::Row::Failed, text::Text::DidntDownload, {text::arg("path", std::string(path))}));
    }
  }
  return {};
}

bool restore_current_build(const std::string& install_folder) {
  const auto build = read_current_build_id(install_folder);
  if (!build) return false;
  const auto app = os::Folder::open(app_folder(install_folder));
  if (!app) return false;
  if (app->kind(*build) == os::PathKind::Folder) return true;
  const std::string trash = *build + std::string(kTrashSuffix);
  if (app->kind(*build) != os::PathKind::Missing || app->kind(trash) != os::PathKind::Folder) return false;
  return os::retry_while_locked([&] { return app->rename(trash, *build); }).has_value();
}

void retire_old_builds(const std::string& app_path, const std::string& keep_build_id) {
  // A link or junction in app's place is not listed: it leads elsewhere.
  const auto app = os::Folder::open(app_path);
  if (!app) return;
  const auto entries = app->list();
  if (!entries) return;
  // Leftover trash first, so that a build can take its "<id>.trash" name.
  for (const os::FolderEntry& entry : *entries) {
    if (entry.valid_unicode && is_build_entry_name(entry.name) && entry.name.ends_with(kTrashSuffix)) {
      (void)os::retry_while_locked([&] { return app->remove(entry.name); });
    }
  }
  for (const os::FolderEntry& entry : *entries) {
    // Only the names Tolva gives its builds: whatever else is there is the user's.
    if (!entry.valid_unicode || !is_build_entry_name(entry.name) || entry.name == keep_build_id ||
        entry.name.ends_with(kTrashSuffix)) {
      continue;
    }
    // A build whose files are open (the app still running from it after an
    // update) stays whole where it is; a later run retires it.
    if (app->kind(entry.name) == os::PathKind::Folder && anything_held_in(os::join_path(app_path, entry.name))) continue;
    const std::string trash = entry.name.substr(0, list::kBuildIdLength) + std::string(kTrashSuffix);
    if (os::retry_while_locked([&] { return app->rename(entry.name, trash); })) {
      (void)os::retry_while_locked([&] { return app->remove(trash); });
    }
  }
}

}  // namespace tolva::install
