// The proxy settings this user made in Windows (Internet Options), and
// WinHTTP's reading of a proxy script for one address. On Linux a stand-in
// reads the same settings from the registry stand-in and runs no scripts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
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

// A script's answer for one address: the proxies it names, in its order, each
// "host:port", or none for a direct connection; and whether the script was
// found by detection on the network, which anyone on that network can answer,
// rather than at the address the user set.
struct ProxyScriptAnswer {
  std::vector<std::string> proxies;
  bool detected = false;
};

// How long WinHTTP may wait at each step of fetching a script (name lookup,
// connection, request, answer).
inline constexpr int kProxyScriptStepTimeoutMs = 10000;

// Runs proxy scripts through WinHTTP, which fetches and caches the script for
// the life of this object. Safe to call from several threads at once.
class ProxyScript {
 public:
  explicit ProxyScript(std::string_view user_agent);
  ~ProxyScript();
  ProxyScript(const ProxyScript&) = delete;
  ProxyScript& operator=(const ProxyScript&) = delete;

  // What the script says of the address. With auto_detect the script is
  // looked for on the network first, then taken from script_url. Only a
  // script from script_url may ask for the user's Windows logon while it is
  // fetched. The error is a short reason in lower case, or empty when
  // detection alone was asked for and found no script: the usual case, as
  // Windows detects by default, and nothing to tell the user.
  std::expected<ProxyScriptAnswer, std::string> proxies_for(std::string_view url, bool auto_detect,
                                                            std::string_view script_url);

 private:
  std::string user_agent_;
  std::mutex session_mutex_;  // held only while the session is made
  void* session_ = nullptr;
};

}  // namespace tolva::os
