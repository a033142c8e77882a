// Which way each request goes out: the proxy variables when any is set, else
// this user's Windows proxy settings (script or detection first, then the
// manual proxy and its exceptions), decided per URL for one install run.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/curl_handle.hpp"
#include "os/policy.hpp"
#include "os/proxy_config.hpp"

namespace tolva::net {

struct RouteProxy {
  std::string url;  // a libcurl proxy URL; empty for a direct connection
  // Whether the proxy may be offered the user's Windows logon: only a proxy
  // that the user or an administrator named, never one that whoever answers
  // detection on this network could have named.
  bool logon = false;
  bool operator==(const RouteProxy&) const = default;
};

struct ProxyRoute {
  // The proxies in the order to try them.
  std::vector<RouteProxy> proxies{RouteProxy{}};
  std::string no_proxy;  // the environment's exceptions, which libcurl applies
  bool usable = true;    // false: the first set proxy variable can't be used
  // Why the proxy script gave no answer, when this route is what Windows
  // falls back to instead.
  std::string script_problem;
};

// The script's answer for a URL, or its failure: empty when there was no
// script to run (detection found none). Called on a thread of its own, which
// a cancelled or overlong run leaves behind.
using ProxyScriptRun = std::function<std::expected<os::ProxyScriptAnswer, std::string>(std::string_view url)>;

// A script names at most this many proxies worth trying for one request.
inline constexpr std::size_t kScriptProxiesTried = 3;
// How long a request waits for the script's answer before it goes the way
// Windows goes without one.
inline constexpr std::chrono::milliseconds kScriptTimeLimit{20000};

struct ProxySources {
  ProxySetting environment;
  os::UserProxyConfig user;
  ProxyScriptRun script;  // called only when the user's settings use a script
  // The administrator's list of proxies that may have the Windows logon
  // whichever way they were found.
  std::string logon_hosts;
  std::chrono::milliseconds script_time_limit = kScriptTimeLimit;
};

class ProxyChoice {
 public:
  explicit ProxyChoice(ProxySources sources);

  // The administrator's proxy when the policy sets one; else the
  // environment's variables and this user's settings, read now. The
  // policy's list of proxies that may have the logon holds either way.
  static std::shared_ptr<ProxyChoice> of_this_user(const os::Policy& policy);

  // Safe from any thread. A script runs at most once per host a run; once
  // it has failed, the run keeps to the fallback without asking it again.
  // The cancel flag ends the wait for a script's answer within a tenth of a
  // second; the route is then the fallback, for a request that won't go.
  ProxyRoute route_for(std::string_view url, const std::atomic<bool>& cancel);
  ProxyRoute route_for(std::string_view url);

  bool from_environment() const { return !sources_.environment.url.empty(); }

 private:
  struct ScriptRun;
  std::optional<std::vector<RouteProxy>> script_route(const std::string& host, std::string_view url,
                                                      std::string& problem, const std::atomic<bool>& cancel);
  bool may_logon(const std::string& proxy_url) const;

  ProxySources sources_;
  std::mutex script_mutex_;  // held only to find or record a host's run, never through one
  std::unordered_map<std::string, std::shared_ptr<ScriptRun>> script_runs_;
  std::optional<std::string> script_problem_;
};

}  // namespace tolva::net
