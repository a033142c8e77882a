#include "ui/cleanup_mode.hpp"

#include <thread>

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "ui/process_id.hpp"

namespace tolva::ui {
namespace {

constexpr int kBadArguments = 2;

// The names an install creates, in the order they go.
bool remove_install_names(const std::string& folder) {
  const std::string names[] = {
      std::string(install::kAppFolder),
      std::string(install::kCurrentFile),
      std::string(install::kCurrentFile) + std::string(install::kTemporarySuffix),
      std::string(install::kRootExecutable),
      std::string(install::kRootExecutable) + std::string(install::kTemporarySuffix),
  };
  for (const std::string& name : names) {
    if (!os::remove_path(os::join_path(folder, name))) return false;
  }
  return true;
}

}  // namespace

int run_cleanup(std::span<const os::Argument> arguments) {
  if (arguments.size() != 4 || arguments[2] != kWaitPidOption) return kBadArguments;
  const auto process_id = parse_process_id(arguments[3]);
  const auto folder = os::utf16_to_utf8(arguments[1]);
  if (!process_id || !folder) return kBadArguments;
  // Never delete a folder that isn't a Tolva install.
  if (!install::holds_install(*folder)) return kBadArguments;

  os::wait_for_process_exit(*process_id, kCleanupWait);
  for (int round = 0; round < kCleanupRounds; ++round) {
    if (remove_install_names(*folder)) {
      const auto removed = os::remove_empty_folder(*folder);
      if (removed) return 0;
      const os::ErrorKind kind = os::error_kind(removed.error());
      // Already gone, or left holding the user's own things: done either way.
      if (kind == os::ErrorKind::NotFound || kind == os::ErrorKind::FolderNotEmpty) return 0;
    }
    std::this_thread::sleep_for(kCleanupPause);
  }
  return 1;
}

}  // namespace tolva::ui
