// The stand-in: the settings as Windows would keep them, in the registry
// stand-in; there is no script engine here, so a script never answers.
#include "os/proxy_config.hpp"
#include "os/registry.hpp"

namespace tolva::os {

UserProxyConfig user_proxy_config() {
  const auto key = RegistryKey::open(std::string(kConnectionsKey), /*writable=*/false);
  if (!key) return {};
  const auto record = key->get_binary(std::string(kConnectionSettingsValue));
  if (!record) return {};
  return decode_connection_settings(*record);
}

ProxyScript::ProxyScript(std::string_view user_agent) : user_agent_(user_agent) {}

ProxyScript::~ProxyScript() = default;

std::expected<ProxyScriptAnswer, std::string> ProxyScript::proxies_for(std::string_view, bool, std::string_view) {
  return std::unexpected(std::string("proxy scripts run only on Windows"));
}

}  // namespace tolva::os
