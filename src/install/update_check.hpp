// The running app's question: is a newer build of Tolva live than the one
// installed here, and may it be installed? Asked of the release server with
// every check an install makes of the pointer; nothing is written.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "install/run_outcome.hpp"
#include "list/release_keys.hpp"
#include "list/release_pointer.hpp"
#include "os/policy.hpp"

namespace tolva::install {

struct UpdateCheck {
  std::optional<std::string> installed_build;  // the current file's build
  std::string installed_version;               // the entry's, when it names this folder
  std::optional<list::LiveBuild> live;         // when the server answered and the pointer passed
  os::UpdatePolicy policy = os::UpdatePolicy::Automatic;
  // Done when the question was answered (policy off answers it unasked).
  RunResult result;

  bool update_allowed() const { return policy != os::UpdatePolicy::Off; }
  bool update_available() const {
    return update_allowed() && live && installed_build && live->build != *installed_build;
  }
};

// With updates off the server is not asked.
UpdateCheck check_for_update(const std::string& install_folder, const std::string& base_url, os::UpdatePolicy policy,
                             std::span<const std::string> keys = list::release_public_keys());

// The answer as one line of JSON (no line feed):
// {"installed":{"build":…,"version":…},"live":{"build":…,"version":…}|null,
//  "update_available":…,"policy":"automatic"|"manual"|"off","update_allowed":…[,"error":…]}
std::string update_check_json(const UpdateCheck& check);

}  // namespace tolva::install
