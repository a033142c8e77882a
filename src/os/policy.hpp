// What administrators decided for Setup, under HKEY_LOCAL_MACHINE then
// HKEY_CURRENT_USER "Software\Policies\Tolva": read once, when a run starts.
// A value set for the machine wins over the same value set for the user; a
// value that is missing or can't be read leaves Setup's own default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::os {

inline constexpr std::string_view kPolicyKey = "Software\\Policies\\Tolva";
inline constexpr std::string_view kProxyLogonHostsValue = "ProxyLogonHosts";
inline constexpr std::string_view kImportEnterpriseRootsValue = "ImportEnterpriseRoots";
inline constexpr std::string_view kDnsOverHttpsModeValue = "DnsOverHttpsMode";
inline constexpr std::string_view kProxyServerValue = "ProxyServer";
inline constexpr std::string_view kProxyPacUrlValue = "ProxyPacUrl";
inline constexpr std::string_view kProxyBypassListValue = "ProxyBypassList";
inline constexpr std::string_view kReleaseSourceValue = "ReleaseSource";
inline constexpr std::string_view kAllowExpiredReleaseValue = "AllowExpiredRelease";
inline constexpr std::string_view kUpdateDefaultValue = "UpdateDefault";
// The one DnsOverHttpsMode that changes anything: only the system's resolver.
inline constexpr std::string_view kDnsOverHttpsOff = "off";

// What the app may do about updates (UpdateDefault, a DWORD, numbered as
// the browsers' updaters number it): 0 off, 1 automatic (Setup's own
// default), 2 manual only. The browsers' 3, automatic only, and any other
// number read as 1.
enum class UpdatePolicy : std::uint8_t { Automatic, ManualOnly, Off };
inline constexpr std::uint32_t kUpdatesOff = 0;
inline constexpr std::uint32_t kUpdatesAutomatic = 1;
inline constexpr std::uint32_t kUpdatesManualOnly = 2;
inline constexpr std::uint32_t kUpdatesAutomaticOnly = 3;

// The policy's word in the app's check ("automatic", "manual", "off").
std::string_view update_policy_name(UpdatePolicy policy);

struct Policy {
  // Proxies that may be offered the user's Windows logon although they were
  // found only by detection on the network: host patterns as in the proxy
  // exceptions ('*', "<local>", optionally ":port"), separated by ';'.
  std::string proxy_logon_hosts;
  // Whether a server's certificate may also chain to a root added to this
  // machine's stores (ImportEnterpriseRoots, a DWORD; 0 turns it off).
  bool machine_roots = true;
  // Whether names are asked of the DNS-over-HTTPS resolvers before the
  // system's own (DnsOverHttpsMode "off" turns them off).
  bool dns_over_https = true;
  // Setup's own way out, which wins over the proxy variables and the user's
  // settings when either is set: a proxy list as Windows writes the manual
  // one ("host:port" or "https=host:port;..."), its exceptions, and a proxy
  // script's address.
  std::string proxy_server;
  std::string proxy_bypass;
  std::string proxy_script_url;
  UpdatePolicy updates = UpdatePolicy::Automatic;

  // Where releases come from in place of the built-in server: an https
  // mirror, a folder or a share (ReleaseSource); it wins over --source.
  std::string release_source;
  // Whether a release folder's pointer is taken past its expiry
  // (AllowExpiredRelease, a DWORD; 1 allows it). Never a server's.
  bool allow_expired_release = false;

  bool sets_proxy() const { return !proxy_server.empty() || !proxy_script_url.empty(); }
};

Policy read_policy();

}  // namespace tolva::os
