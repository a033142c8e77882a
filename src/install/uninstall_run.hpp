// Removing what ties Tolva to Windows for this user, and handing the deletion
// of the files to a copy of Setup that runs once this process has ended.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "install/run_context.hpp"

#include "text/failure.hpp"

namespace tolva::install {

struct UninstallJob {
  std::string install_folder;
  std::shared_ptr<RunContext> context;
};

inline constexpr std::string_view kCleanupCopyPrefix = "tolva-uninstall-";

// Sweeps the copies earlier uninstalls left in the temporary folder, then
// copies Setup into a fresh folder of its own there (never over an existing
// file); returns the copy's path. Without a usable temporary folder (none
// set, or one that is a file) the copy goes beside the install folder, in
// its parent, which the install proved no other user may change.
std::expected<std::string, text::Failure> prepare_removal(const std::string& install_folder);

std::expected<void, text::Failure> run_uninstall(const UninstallJob& job);

}  // namespace tolva::install
