#include "os/policy.hpp"

#include <optional>

#include "os/registry.hpp"

namespace tolva::os {
namespace {

std::optional<std::string> policy_text(std::string_view name) {
  for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    const auto key = RegistryKey::open(std::string(kPolicyKey), /*writable=*/false, hive);
    if (!key) continue;
    if (auto value = key->get_string(std::string(name))) return std::move(*value);
  }
  return std::nullopt;
}

}  // namespace

Policy read_policy() {
  Policy policy;
  policy.proxy_logon_hosts = policy_text(kProxyLogonHostsValue).value_or(std::string());
  return policy;
}

}  // namespace tolva::os
