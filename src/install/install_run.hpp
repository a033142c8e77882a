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
#include "text/failure.hpp"

namespace tolva::install {

class EarlyRelease;

struct InstallJob {
  std::string install_folder;
  // The release server, a mirror (https), or a release folder (a full path,
  // a share): the same layout, the same checks.
  std::string base_url;
  bool desktop_shortcut = true;
  std::shared_ptr<RunContext> context;
  // The keys the release is checked against: the ones built in. A Setup
  // built with other keys is another program; tests stand in for one here.
  std::span<const std::string> release_keys = list::release_public_keys();
  // The language Setup spoke, as the entry's Language value (a locale id).
  std::uint32_t language_id = kEnglishLanguageId;
  // Where a carried release may lie (Setup's own folder): used in place of a
  // server when it holds a pointer that passes its signature check.
  std::string beside_folder;
  // No network at all: only a release folder is read.
  bool offline = false;
  // A release folder's pointer is taken past its expiry (never below the
  // floor); a server's never is.
  bool allow_expired = false;
  // The app asked, and may be running: the builds in use stay as they are,
  // a live build that is current already is not fetched again, and the root
  // executable (the program that runs this) and the desktop shortcut stay
  // as the install left them.
  bool app_update = false;
  // The release looked for while the window waited for its button: taken
  // when it is what this run would find itself (early_release.hpp).
  std::shared_ptr<EarlyRelease> early;
};

inline const std::string_view kNoReleaseFolderText = text::english(text::Text::NoReleaseFolder);

inline const std::string_view kRunningFromFolder = text::english(text::Text::TolvaRunning);

// The place the release is read from: the job's, or a release carried beside
// Setup when its pointer passes the checks a pointer from the server would.
// A server's place never counts offline.
std::expected<std::string, text::Failure> release_source(const InstallJob& job);

// Success, or the first failure's text. Blocks the calling thread throughout.
std::expected<void, text::Failure> run_install(const InstallJob& job);

}  // namespace tolva::install
