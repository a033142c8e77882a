// The shell stand-in: known folders under one root folder, shortcuts as small
// JSON files. A marker file "<name>.unavailable" beside the known folders
// makes that folder unavailable, as a desktop can be on Windows; a marker
// "<name>.missing" makes it a folder not made yet, which only a caller that
// asks for it to be created gets (the marker then goes).
#include <cerrno>
#include <mutex>
#include <optional>
#include <type_traits>
#include <nlohmann/json.hpp>

#include "os/environment.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/shell.hpp"

namespace tolva::os {
namespace {

constexpr std::string_view kDefaultRoot = "/tmp/tolva-standin";
constexpr std::string_view kRootVariable = "TOLVA_STANDIN_ROOT";

// Guards chosen_root. The setter and the reader both take it, and the reader returns a copy, so no
// reference to the string outlives the lock.
std::mutex root_lock;
std::optional<std::string> chosen_root;

std::string_view folder_name(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::UserProgramFiles:
      return "UserProgramFiles";
    case KnownFolder::Programs:
      return "Programs";
    case KnownFolder::Desktop:
      return "Desktop";
    case KnownFolder::LocalAppData:
      return "LocalAppData";
  }
  return "Unknown";
}

// A member of the stored shortcut, or the default when it is absent or of
// another type; the stand-in reads what it wrote and stays lenient otherwise.
template <class T>
T member(const nlohmann::json& document, const char* name, T fallback) {
  const auto found = document.find(name);
  if (found == document.end()) return fallback;
  // The type is tested before get, which throws on a value it can't convert. For an int, a stored
  // 2.5 or "2" gives the fallback.
  if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return fallback;
  } else {
    if (!found->is_number_integer()) return fallback;
  }
  return found->template get<T>();
}

}  // namespace

void initialize_com() {}

void set_shell_standin_root(const std::string& folder) {
  const std::lock_guard guard(root_lock);
  chosen_root = folder;
}

// A folder given to set_shell_standin_root wins, even an empty one; then the environment variable,
// if it is set and not empty; then the default. The variable is looked up again on each call until
// a folder has been chosen.
std::string shell_standin_root() {
  const std::lock_guard guard(root_lock);
  if (chosen_root) return *chosen_root;
  if (auto root = environment_variable(kRootVariable); root && !root->empty()) return *root;
  return std::string(kDefaultRoot);
}

std::expected<std::string, OsError> known_folder(KnownFolder folder, bool create) {
  const std::string known = shell_standin_root() + "/known/";
  const std::string name(folder_name(folder));
  if (path_kind(known + name + ".unavailable") != PathKind::Missing) return std::unexpected(error_from_code(ENOENT));
  const std::string missing = known + name + ".missing";
  if (path_kind(missing) != PathKind::Missing) {
    if (!create) return std::unexpected(error_from_code(ENOENT));
    if (auto removed = remove_path(missing); !removed) return std::unexpected(removed.error());
  }
  std::string path = known + name;
  auto created = create_directories(path);
  if (!created) return std::unexpected(created.error());
  return path;
}

std::expected<void, OsError> save_shortcut(const std::string& path, const Shortcut& shortcut) {
  const nlohmann::json document = {
      {"target", shortcut.target},
      {"working_folder", shortcut.working_folder},
      {"icon_path", shortcut.icon_path},
      {"icon_index", shortcut.icon_index},
      {"description", shortcut.description},
      {"app_user_model_id", shortcut.app_user_model_id},
  };
  // The replace handler turns invalid UTF-8 into U+FFFD; with the default handler dump would
  // throw, and this function reports failure through its result.
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  auto file = File::create(path);
  if (!file) return std::unexpected(file.error());
  return file->write_all_at(text, 0);
}

std::expected<Shortcut, OsError> load_shortcut(const std::string& path) {
  auto file = File::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::string text;
  auto read = file->read_all(4096, [&](std::span<const char> block) { text.append(block.data(), block.size()); });
  if (!read) return std::unexpected(read.error());
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::unexpected(error_from_code(EINVAL));
  Shortcut shortcut;
  shortcut.target = member<std::string>(document, "target", {});
  shortcut.working_folder = member<std::string>(document, "working_folder", {});
  shortcut.icon_path = member<std::string>(document, "icon_path", {});
  shortcut.icon_index = member<int>(document, "icon_index", 0);
  shortcut.description = member<std::string>(document, "description", {});
  shortcut.app_user_model_id = member<std::string>(document, "app_user_model_id", {});
  return shortcut;
}

}  // namespace tolva::os
