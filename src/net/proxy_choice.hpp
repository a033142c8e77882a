// Which way each request goes out: the proxy variables when any is set, else
// this user's Windows proxy settings (script or detection first, then the
// manual proxy and its exceptions), decided per URL for one install run.
#pragma once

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
#include "os/proxy_config.hpp"

namespace tolva::net {

struct ProxyRoute {
  // libcurl proxy URLs in the order to try them; an empty one is a direct
  // connection.
  std::vector<std::string> proxies{std::string()};
  std::string no_proxy;  // the environment's exceptions, which libcurl applies
  bool usable = true;    // false: the first set proxy variable can't be used
  // Why the proxy script gave no answer, when this route is what Windows
  // falls back to instead.
  std::string script_problem;
};

// The proxies the script names for a URL, or its failure: empty when there
// was no script to run (detection found none).
using ProxyScriptRun = std::function<std::expected<std::vector<std::string>, std::string>(std::string_view url)>;

struct ProxySources {
  ProxySetting environment;
  os::UserProxyConfig user;
  ProxyScriptRun script;  // called only when the user's settings use a script
};

class ProxyChoice {
 public:
  explicit ProxyChoice(ProxySources sources);

  // The environment's variables and this user's settings, read now.
  static std::shared_ptr<ProxyChoice> of_this_user();

  // Safe from any thread. A script runs at most once per host a run; once
  // it has failed, the run keeps to the fallback without asking it again.
  ProxyRoute route_for(std::string_view url);

  bool from_environment() const { return !sources_.environment.url.empty(); }

 private:
  ProxySources sources_;
  std::mutex script_mutex_;  // held through a script's run
  std::unordered_map<std::string, std::vector<std::string>> script_answers_;
  std::optional<std::string> script_problem_;
};

}  // namespace tolva::net
