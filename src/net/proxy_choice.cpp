/*
 * Decides per URL which proxies a request should try, and whether each may have the Windows logon.
 * of_this_user gathers the sources once; route_for then asks them in order: the environment's
 * proxy, the script or detection, the manual proxy, and last a direct connection. Script answers
 * are shared per host through script_runs_, and the first script failure is kept in
 * script_problem_, which turns the script off for this object. Both are guarded by script_mutex_,
 * while each run has a mutex of its own for its answer.
 */
#include "net/proxy_choice.hpp"

#include <condition_variable>
#include <thread>

#include "net/http_agent.hpp"
#include "net/proxy_rules.hpp"
#include "net/watched_transfer.hpp"
#include "os/text.hpp"

namespace tolva::net {

// One host's question to the script, answered on a thread of its own so
// that neither a cancel nor another request waits for WinHTTP.
struct ProxyChoice::ScriptRun {
  // Guards answer. The thread and the waiting requests share the run through shared_ptr, so it
  // outlives a request that gave up and even the ProxyChoice.
  std::mutex mutex;
  std::condition_variable finished;
  // Unset while the script still runs; once set, it holds either the proxies or the reason for the
  // failure.
  std::optional<std::expected<os::ProxyScriptAnswer, std::string>> answer;
};

ProxyChoice::ProxyChoice(ProxySources sources) : sources_(std::move(sources)) {}

std::shared_ptr<ProxyChoice> ProxyChoice::of_this_user(const os::Policy& policy) {
  ProxySources sources;
  sources.logon_hosts = policy.proxy_logon_hosts;
  // An administrator's proxy is named as the user's manual proxy and script
  // are, and, like them, may have the logon.
  if (policy.sets_proxy()) {
    sources.user = {false, policy.proxy_script_url, policy.proxy_server, policy.proxy_bypass};
  } else {
    sources.environment = proxy_from_environment();
    if (sources.environment.url.empty()) sources.user = os::user_proxy_config();
  }
  // With a proxy from the environment route_for returns before it gets to the script, so none is
  // prepared.
  if (sources.environment.url.empty()) {
    auto script = std::make_shared<os::ProxyScript>(kUserAgent);
    const os::UserProxyConfig user = sources.user;
    // Captures copies, not the ProxyChoice, because a detached thread may still be in this call
    // after the ProxyChoice is gone.
    sources.script = [script, user](std::string_view url) {
      return script->proxies_for(url, user.auto_detect, user.script_url);
    };
  }
  return std::make_shared<ProxyChoice>(std::move(sources));
}

// Reads the administrator's list with the same matcher as proxy exceptions, so "*.corp" or
// "proxy:8080" work as patterns here. An empty list or a URL that can't be split means no logon.
bool ProxyChoice::may_logon(const std::string& proxy_url) const {
  UrlHost proxy;
  std::string detail;
  if (sources_.logon_hosts.empty() || !split_url(proxy_url, proxy, detail)) return false;
  return bypasses_proxy(sources_.logon_hosts, proxy.scheme, proxy.host, proxy.port);
}

std::optional<std::vector<RouteProxy>> ProxyChoice::script_route(const std::string& host, std::string_view url,
                                                                 std::string& problem,
                                                                 const std::atomic<bool>& cancel) {
  std::shared_ptr<ScriptRun> run;
  {
    // Finding and recording a run happen under one lock, so two requests for the same host start
    // one thread between them.
    std::lock_guard lock(script_mutex_);
    if (script_problem_) {
      problem = *script_problem_;
      return std::nullopt;
    }
    auto& slot = script_runs_[host];
    if (!slot) {
      slot = std::make_shared<ScriptRun>();
      // The URL is copied because the view may end before the thread does. Later URLs of the same
      // host get the answer to this first one.
      std::thread([run = slot, script = sources_.script, url = std::string(url)] {
        auto answer = script(url);
        std::lock_guard lock(run->mutex);
        run->answer = std::move(answer);
        run->finished.notify_all();
      }).detach();
    }
    run = slot;
  }

  std::expected<os::ProxyScriptAnswer, std::string> answer;
  {
    // Each waiter counts its own time limit, from when it began to wait rather than from when the
    // script started.
    const auto deadline = std::chrono::steady_clock::now() + sources_.script_time_limit;
    std::unique_lock lock(run->mutex);
    // The answer is looked at first, so one that has arrived wins over a cancel or a passed
    // deadline. Waiting in slices is what lets the cancel flag be seen, since setting it wakes
    // nobody.
    while (!run->answer) {
      if (cancel.load()) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline) break;
      run->finished.wait_for(lock, kWatchSlice);
    }
    answer = run->answer ? *run->answer : std::unexpected(std::string("the proxy script took too long to answer"));
  }
  if (!answer) {
    std::lock_guard lock(script_mutex_);
    // The first failure stays, and later ones report it too, so the run tells one reason.
    if (!script_problem_) script_problem_ = std::move(answer.error());
    problem = *script_problem_;
    return std::nullopt;
  }

  std::vector<RouteProxy> proxies;
  for (const std::string& entry : answer->proxies) {
    if (proxies.size() == kScriptProxiesTried) break;
    std::string proxy = proxy_url_of(entry);
    // A proxy from a script the user named may have the logon; one found by detection needs the
    // administrator's list. This must come before proxy is moved from.
    const bool logon = !answer->detected || may_logon(proxy);
    proxies.push_back(RouteProxy{std::move(proxy), logon});
  }
  // No proxies means direct. The list must not be empty, as callers take its front.
  if (proxies.empty()) proxies.emplace_back();
  return proxies;
}

ProxyRoute ProxyChoice::route_for(std::string_view url) {
  static const std::atomic<bool> kNeverCancelled{false};
  return route_for(url, kNeverCancelled);
}

ProxyRoute ProxyChoice::route_for(std::string_view url, const std::atomic<bool>& cancel) {
  ProxyRoute route;
  route.no_proxy = sources_.environment.no_proxy;
  if (from_environment()) {
    // The user named this proxy by setting the variable.
    route.proxies = {RouteProxy{sources_.environment.url, true}};
    route.usable = sources_.environment.usable;
    return route;
  }
  const os::UserProxyConfig& user = sources_.user;
  UrlHost host;
  std::string detail;
  // Leaves the default route, a direct connection.
  if (!split_url(url, host, detail)) return route;  // the request itself fails on the URL

  if ((user.auto_detect || !user.script_url.empty()) && sources_.script) {
    if (auto proxies = script_route(os::ascii_lowercase(host.host), url, route.script_problem, cancel)) {
      route.proxies = std::move(*proxies);
      return route;
    }
    // A cancelled request gets the default route, without a look at the manual proxy.
    if (cancel.load()) return route;
  }

  // Also the way on after a script failure; route.script_problem then stays set beside the manual
  // proxy.
  if (!user.proxy.empty() && !bypasses_proxy(user.bypass, host.scheme, host.host, host.port)) {
    if (std::string proxy = manual_proxy_for(user.proxy, host.scheme); !proxy.empty()) {
      route.proxies = {RouteProxy{std::move(proxy), true}};
    }
  }
  return route;
}

}  // namespace tolva::net
