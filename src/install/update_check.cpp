/*
 * Works out whether an install folder's build differs from the one the release server offers, and
 * renders the answer as JSON. check_for_update fills one UpdateCheck in stages and returns at the
 * first obstacle, so what was learned before it is still reported. update_check_json writes null
 * for a build or version left unset.
 */
#include "install/update_check.hpp"

#include <atomic>
#include <nlohmann/json.hpp>

#include "install/current_file.hpp"
#include "install/install_location.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "install/release_floor.hpp"
#include "list/release_fetch.hpp"
#include "net/http_agent.hpp"
#include "os/normalize_path.hpp"

namespace tolva::install {

UpdateCheck check_for_update(const std::string& install_folder, const std::string& base_url, os::UpdatePolicy policy,
                             std::span<const std::string> keys) {
  UpdateCheck check;
  check.policy = policy;
  const auto canonical = os::canonical_full_path(install_folder);
  const std::string folder = canonical ? resolve_folder_link(*canonical) : install_folder;
  check.installed_build = read_current_build_id(folder);
  if (!check.installed_build) {
    check.result = RunResult::failed(
        text::failure(text::Row::NotInstalled, text::Text::NotInstalled, {text::arg("folder", folder)}));
    return check;
  }
  const RegistrationRecord registration = read_registration(folder);
  if (registration.entry) check.installed_version = registration.version;
  // Comes after the installed build and version are read, so both are reported even with updates
  // off; live stays empty.
  if (!check.update_allowed()) return check;

  // The fetch takes a cancel flag; nothing sets this one, so the check can't be cancelled from
  // outside.
  const std::atomic<bool> never_cancelled{false};
  const auto agent = net::new_http_agent(base_url);
  auto live = list::fetch_live_build(*agent, base_url, never_cancelled, keys);
  if (!live) {
    check.result = RunResult::failed(std::move(live.error()));
    return check;
  }
  // A pointer the update would refuse (older than the floor, expired) offers
  // nothing.
  if (auto fresh = list::check_live_build_fresh(base_url, *live, installed_floors(folder), keys); !fresh) {
    check.result = RunResult::failed(std::move(fresh.error()));
    return check;
  }
  // Set only once the pointer has passed: update_available() merely tests that the two build ids
  // differ, so keeping older builds out rests on the floor check above.
  check.live = std::move(*live);
  return check;
}

std::string update_check_json(const UpdateCheck& check) {
  // Members are written in the order they are assigned, so moving an assignment changes the line.
  nlohmann::ordered_json line;
  nlohmann::ordered_json installed;
  installed["build"] = check.installed_build ? nlohmann::ordered_json(*check.installed_build) : nullptr;
  installed["version"] =
      check.installed_version.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(check.installed_version);
  line["installed"] = installed;
  if (check.live) {
    line["live"] = {{"build", check.live->build}, {"version", check.live->version}};
  } else {
    line["live"] = nullptr;
  }
  line["update_available"] = check.update_available();
  line["policy"] = std::string(os::update_policy_name(check.policy));
  line["update_allowed"] = check.update_allowed();
  // Absent on success, rather than null.
  if (!check.result.ok()) line["error"] = check.result.message;
  // Text that isn't UTF-8 (a folder's name) is replaced, never a reason to fail.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolva::install
