// One install or repair, from the first check of the folder to the
// retirement of old builds.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "install/run_context.hpp"
#include "install/registration.hpp"
#include "list/release_keys.hpp"

namespace tolva::install {

struct InstallJob {
  std::string install_folder;
  std::string base_url;
  bool desktop_shortcut = true;
  std::shared_ptr<RunContext> context;
  // The language Setup spoke, as the entry's Language value (a locale id).
  std::uint32_t language_id = kEnglishLanguageId;
  // The keys the release is checked against: the ones built in. A Setup
  // built with other keys is another program; tests stand in for one here.
  std::span<const std::string> release_keys = list::release_public_keys();
};

inline constexpr std::string_view kRunningFromFolder = "Tolva is running from this folder. Quit Tolva, then try again.";

// Success, or the first failure's text. Blocks the calling thread throughout.
std::expected<void, std::string> run_install(const InstallJob& job);

}  // namespace tolva::install
