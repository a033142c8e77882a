#include "net/proxy_choice.hpp"

#include "net/http_agent.hpp"
#include "net/proxy_rules.hpp"
#include "os/text.hpp"

namespace tolva::net {

ProxyChoice::ProxyChoice(ProxySources sources) : sources_(std::move(sources)) {}

std::shared_ptr<ProxyChoice> ProxyChoice::of_this_user() {
  ProxySources sources;
  sources.environment = proxy_from_environment();
  if (sources.environment.url.empty()) {
    sources.user = os::user_proxy_config();
    auto script = std::make_shared<os::ProxyScript>(kUserAgent);
    const os::UserProxyConfig user = sources.user;
    sources.script = [script, user](std::string_view url) {
      return script->proxies_for(url, user.auto_detect, user.script_url);
    };
  }
  return std::make_shared<ProxyChoice>(std::move(sources));
}

ProxyRoute ProxyChoice::route_for(std::string_view url) {
  ProxyRoute route;
  route.no_proxy = sources_.environment.no_proxy;
  if (from_environment()) {
    route.proxies = {sources_.environment.url};
    route.usable = sources_.environment.usable;
    return route;
  }
  const os::UserProxyConfig& user = sources_.user;
  UrlHost host;
  std::string detail;
  if (!split_url(url, host, detail)) return route;  // the request itself fails on the URL

  if ((user.auto_detect || !user.script_url.empty()) && sources_.script) {
    std::lock_guard lock(script_mutex_);
    if (!script_problem_) {
      const std::string key = os::ascii_lowercase(host.host);
      auto found = script_answers_.find(key);
      if (found == script_answers_.end()) {
        auto answer = sources_.script(url);
        if (answer) {
          std::vector<std::string> proxies;
          for (const std::string& entry : *answer) proxies.push_back(proxy_url_of(entry));
          if (proxies.empty()) proxies.emplace_back();
          found = script_answers_.emplace(key, std::move(proxies)).first;
        } else {
          script_problem_ = std::move(answer.error());
        }
      }
      if (found != script_answers_.end()) {
        route.proxies = found->second;
        return route;
      }
    }
    route.script_problem = *script_problem_;  // empty when detection found no script
  }

  if (!user.proxy.empty() && !bypasses_proxy(user.bypass, host.scheme, host.host, host.port)) {
    if (std::string proxy = manual_proxy_for(user.proxy, host.scheme); !proxy.empty()) route.proxies = {std::move(proxy)};
  }
  return route;
}

}  // namespace tolva::net
