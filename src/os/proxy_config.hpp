// The proxy settings this user made in Windows (Internet Options), and
// WinHTTP's reading of a proxy script for one address. On Linux a stand-in
// reads the same settings from the registry stand-in and runs no scripts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::os {

struct UserProxyConfig {
  bool auto_detect = false;  // find a proxy script on the network (WPAD)
  std::string script_url;    // a proxy script's address
  std::string proxy;         // the manual proxy: "host:port" or "http=host:port;https=host:port"
  std::string bypass;        // the manual proxy's exceptions, ';'-separated, "<local>" among them
};

// All empty when nothing is set or the settings can't be read.
UserProxyConfig user_proxy_config();

// The key and value where Windows keeps the settings above, as one binary
// record: a header of three 32-bit words (version, counter, flags), then the
// proxy, the exceptions and the script's address, each a 32-bit length and
// its bytes.
inline constexpr std::string_view kConnectionsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr std::string_view kConnectionSettingsValue = "DefaultConnectionSettings";
inline constexpr std::uint32_t kConnectionSettingsVersion = 0x46;
inline constexpr std::uint32_t kConnectionDirect = 0x1;
inline constexpr std::uint32_t kConnectionProxy = 0x2;
inline constexpr std::uint32_t kConnectionScript = 0x4;
inline constexpr std::uint32_t kConnectionAutoDetect = 0x8;

std::string encode_connection_settings(const UserProxyConfig& config);
UserProxyConfig decode_connection_settings(std::string_view record);

// Runs proxy scripts through WinHTTP, which fetches and caches the script for
// the life of this object. Safe to call from one thread at a time.
class ProxyScript {
 public:
  explicit ProxyScript(std::string_view user_agent);
  ~ProxyScript();
  ProxyScript(const ProxyScript&) = delete;
  ProxyScript& operator=(const ProxyScript&) = delete;

  // The proxies the script names for the address, in its order, each
  // "host:port"; an empty list for a direct connection. With auto_detect the
  // script is looked for on the network first, then taken from script_url.
  // The error is a short reason in lower case, or empty when detection alone
  // was asked for and found no script: the usual case, as Windows detects by
  // default, and nothing to tell the user.
  std::expected<std::vector<std::string>, std::string> proxies_for(std::string_view url, bool auto_detect,
                                                                   std::string_view script_url);

 private:
  std::string user_agent_;
  void* session_ = nullptr;
};

}  // namespace tolva::os
