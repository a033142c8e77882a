// What administrators decided for Setup, under HKEY_LOCAL_MACHINE then
// HKEY_CURRENT_USER "Software\Policies\Tolva": read once, when a run starts.
// A value set for the machine wins over the same value set for the user.
#pragma once

#include <string>
#include <string_view>

namespace tolva::os {

inline constexpr std::string_view kPolicyKey = "Software\\Policies\\Tolva";
inline constexpr std::string_view kProxyLogonHostsValue = "ProxyLogonHosts";

struct Policy {
  // Proxies that may be offered the user's Windows logon although they were
  // found only by detection on the network: host patterns as in the proxy
  // exceptions ('*', "<local>", optionally ":port"), separated by ';'.
  std::string proxy_logon_hosts;
};

Policy read_policy();

}  // namespace tolva::os
