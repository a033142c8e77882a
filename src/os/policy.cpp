/*
 * Builds the policy from registry values. Each value is looked up on its own, first in the
 * machine's hive and then in the user's, so one result can mix both. Failed lookups aren't
 * reported to the caller: they end in a default.
 */
#include "os/policy.hpp"

#include <cstdint>
#include <optional>

#include "os/registry.hpp"
#include "os/text.hpp"

namespace tolva::os {
namespace {

constexpr RegistryHive kMachineFirst[] = {RegistryHive::LocalMachine, RegistryHive::CurrentUser};

std::optional<std::string> policy_text(std::string_view name) {
  for (const RegistryHive hive : kMachineFirst) {
    const auto key = RegistryKey::open(std::string(kPolicyKey), /*writable=*/false, hive);
    if (!key) continue;
    // The first hive that yields a string ends the search; a key that lacks this value passes it
    // on to the next hive.
    if (auto value = key->get_string(std::string(name))) return std::move(*value);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> policy_number(std::string_view name) {
  for (const RegistryHive hive : kMachineFirst) {
    const auto key = RegistryKey::open(std::string(kPolicyKey), /*writable=*/false, hive);
    if (!key) continue;
    if (auto value = key->get_dword(std::string(name))) return *value;
  }
  return std::nullopt;
}

UpdatePolicy update_policy(std::optional<std::uint32_t> value) {
  if (!value) return UpdatePolicy::Automatic;
  switch (*value) {
    case kUpdatesOff: return UpdatePolicy::Off;
    case kUpdatesManualOnly: return UpdatePolicy::ManualOnly;
    default: return UpdatePolicy::Automatic;
  }
}

}  // namespace

std::string_view update_policy_name(UpdatePolicy policy) {
  switch (policy) {
    case UpdatePolicy::Automatic: return "automatic";
    case UpdatePolicy::ManualOnly: return "manual";
    case UpdatePolicy::Off: return "off";
  }
  // Reached only by a number outside the enumerators, cast to the type.
  return "automatic";
}

Policy read_policy() {
  Policy policy;
  policy.proxy_logon_hosts = policy_text(kProxyLogonHostsValue).value_or(std::string());
  // A missing value counts as 1, so only an explicit 0 turns the roots off.
  policy.machine_roots = policy_number(kImportEnterpriseRootsValue).value_or(1) != 0;
  // Letter case doesn't matter: "OFF" becomes "off" and gives false. Any other text gives true,
  // and a missing value keeps the member's initial true.
  if (auto mode = policy_text(kDnsOverHttpsModeValue)) policy.dns_over_https = ascii_lowercase(*mode) != kDnsOverHttpsOff;
  policy.proxy_server = policy_text(kProxyServerValue).value_or(std::string());
  policy.proxy_bypass = policy_text(kProxyBypassListValue).value_or(std::string());
  policy.proxy_script_url = policy_text(kProxyPacUrlValue).value_or(std::string());
  policy.release_source = policy_text(kReleaseSourceValue).value_or(std::string());
  // Any nonzero number allows it, not just 1; a missing value counts as 0.
  policy.allow_expired_release = policy_number(kAllowExpiredReleaseValue).value_or(0) != 0;
  policy.updates = update_policy(policy_number(kUpdateDefaultValue));
  return policy;
}

}  // namespace tolva::os
