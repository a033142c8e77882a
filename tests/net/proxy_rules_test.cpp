#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "net/proxy_choice.hpp"
#include "net/proxy_rules.hpp"
#include "os/proxy_config.hpp"

namespace tolva::net {
namespace {

TEST(ProxyRules, ManualListNamesAProxyPerScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* proxy;
  };
  const Case cases[] = {
      {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
      {"proxy.corp", "https", "http://proxy.corp:80"},
      {"http=web.corp:80;https=secure.corp:8443", "https", "http://secure.corp:8443"},
      {"http=web.corp:80;https=secure.corp:8443", "http", "http://web.corp:80"},
      {"HTTPS=secure.corp:8443", "https", "http://secure.corp:8443"},
      {"http=web.corp:80", "https", ""},
      {"ftp=files.corp:21;socks=socks.corp:1080", "https", "socks4://socks.corp:1080"},
      {"https=secure.corp:8443;every.corp:3128", "http", "http://every.corp:3128"},
      {"https://secure.corp:8443", "https", "https://secure.corp:8443"},
      {"[fd00::1]:3128", "https", "http://[fd00::1]:3128"},
      {"[fd00::1]", "https", "http://[fd00::1]:80"},
      {"https=", "https", ""},
      {"", "https", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manual_proxy_for(c.list, c.scheme), c.proxy) << c.list << " for " << c.scheme;
  }
}

TEST(ProxyRules, ExceptionsAsWindowsReadsThem) {
  struct Case {
    const char* exceptions;
    const char* host;
    long port;
    bool direct;
  };
  const Case cases[] = {
      {"<local>", "intranet", 443, true},
      {"<local>", "releases.tolva.test", 443, false},
      {"<local>", "[::1]", 443, false},
      {"*.corp.example", "releases.corp.example", 443, true},
      {"*.corp.example", "corp.example", 443, false},
      {"RELEASES.TOLVA.TEST", "releases.tolva.test", 443, true},
      {"10.*", "10.1.2.3", 443, true},
      {"10.*", "110.1.2.3", 443, false},
      {"releases.tolva.test:8443", "releases.tolva.test", 8443, true},
      {"releases.tolva.test:8443", "releases.tolva.test", 443, false},
      {"https://releases.tolva.test", "releases.tolva.test", 443, true},
      {"http://releases.tolva.test", "releases.tolva.test", 443, false},
      {"a.example; b.example, <local>", "b.example", 443, true},
      {"[::1]", "[::1]", 443, true},
      {"*", "anything.example", 443, true},
      {"", "releases.tolva.test", 443, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bypasses_proxy(c.exceptions, "https", c.host, c.port), c.direct) << c.exceptions << " for " << c.host;
  }
}

TEST(ProxyRules, WhatTheUserReadsOfAProxyCarriesNoPassword) {
  EXPECT_EQ(proxy_display_name("http://ann:secret@proxy.corp:3128"), "proxy.corp:3128");
  EXPECT_EQ(proxy_display_name("http://proxy.corp:3128/"), "proxy.corp:3128");
  EXPECT_EQ(proxy_display_name("socks4://10.0.0.1:1080"), "10.0.0.1:1080");
  EXPECT_TRUE(proxy_carries_sign_in("http://ann:secret@proxy.corp:3128"));
  EXPECT_FALSE(proxy_carries_sign_in("http://proxy.corp:3128/path@x"));
}

TEST(ProxyRules, ConnectionSettingsRecordRoundTrips) {
  const os::UserProxyConfig config{true, "http://wpad.corp/proxy.pac", "http=a:1;https=b:2", "<local>;*.corp"};
  const os::UserProxyConfig read = os::decode_connection_settings(os::encode_connection_settings(config));
  EXPECT_TRUE(read.auto_detect);
  EXPECT_EQ(read.script_url, config.script_url);
  EXPECT_EQ(read.proxy, config.proxy);
  EXPECT_EQ(read.bypass, config.bypass);
  // A record cut short or of another version yields no settings.
  const std::string record = os::encode_connection_settings(config);
  EXPECT_EQ(os::decode_connection_settings(record.substr(0, 20)).proxy, "");
  EXPECT_FALSE(os::decode_connection_settings(std::string(record).replace(0, 1, "\x3c")).auto_detect);
}

// The choice among the environment, the script and the manual proxy, with
// a script that answers as told and counts its runs.
struct ScriptStandIn {
  std::map<std::string, std::vector<std::string>> answers;  // by URL
  std::string failure;
  bool detected = false;  // found by detection rather than at the address set
  std::atomic<int> runs = 0;
  ProxyScriptRun run() {
    return [this](std::string_view url) -> std::expected<os::ProxyScriptAnswer, std::string> {
      ++runs;
      if (!failure.empty()) return std::unexpected(failure);
      return os::ProxyScriptAnswer{answers[std::string(url)], detected};
    };
  }
};

std::vector<std::string> urls(const ProxyRoute& route) {
  std::vector<std::string> out;
  for (const RouteProxy& proxy : route.proxies) out.push_back(proxy.url);
  return out;
}

std::vector<bool> logons(const ProxyRoute& route) {
  std::vector<bool> out;
  for (const RouteProxy& proxy : route.proxies) out.push_back(proxy.logon);
  return out;
}

// A script that answers only when the test lets it, and says when it was
// asked. It outlives every call made to it: the choice leaves a slow script's
// thread behind, and that thread must not wake into a freed stand-in.
struct HeldScript {
  std::mutex mutex;
  std::condition_variable changed;
  int asked = 0;
  bool released = false;
  int answering = 0;
  ~HeldScript() {
    std::unique_lock lock(mutex);
    released = true;
    changed.notify_all();
    changed.wait(lock, [this] { return answering == 0; });
  }
  void wait_until_asked(int times) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this, times] { return asked >= times; });
  }
  ProxyScriptRun run() {
    return [this](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
      std::unique_lock lock(mutex);
      ++answering;
      ++asked;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      --answering;
      changed.notify_all();
      return os::ProxyScriptAnswer{{"late.proxy:3128"}, false};
    };
  }
};

TEST(ProxyChoice, TheVariablesWinOverTheSettings) {
  ScriptStandIn script;
  ProxySources sources;
  sources.environment = ProxySetting{"http://env.proxy:3128", "", true};
  sources.user = {true, "http://wpad/proxy.pac", "manual.proxy:8080", ""};
  sources.script = script.run();
  ProxyChoice choice(std::move(sources));
  const ProxyRoute route = choice.route_for("https://releases.tolva.test/x");
  EXPECT_EQ(urls(route), std::vector<std::string>{"http://env.proxy:3128"});
  EXPECT_EQ(script.runs, 0);
}

TEST(ProxyChoice, AScriptIsAskedOncePerHostAndItsOrderKept) {
  ScriptStandIn script;
  script.answers["https://releases.tolva.test/a"] = {"first.proxy:3128", "second.proxy:3128"};
  script.answers["https://1.1.1.1/dns-query"] = {};
  ProxySources sources;
  sources.user = {false, "http://wpad/proxy.pac", "manual.proxy:8080", ""};
  sources.script = script.run();
  ProxyChoice choice(std::move(sources));
  const std::vector<std::string> both{"http://first.proxy:3128", "http://second.proxy:3128"};
  EXPECT_EQ(urls(choice.route_for("https://releases.tolva.test/a")), both);
  EXPECT_EQ(urls(choice.route_for("https://RELEASES.tolva.test/b")), both);
  EXPECT_EQ(script.runs, 1);
  // The script's DIRECT: no proxy, and not the manual one either.
  EXPECT_EQ(urls(choice.route_for("https://1.1.1.1/dns-query")), std::vector<std::string>{""});
  EXPECT_EQ(script.runs, 2);
}

TEST(ProxyChoice, AFailedScriptFallsBackToTheManualProxyForTheRun) {
  ScriptStandIn script;
  script.failure = "the proxy script couldn't be fetched";
  ProxySources sources;
  sources.user = {true, "http://wpad/proxy.pac", "manual.proxy:8080", "<local>"};
  sources.script = script.run();
  ProxyChoice choice(std::move(sources));
  ProxyRoute route = choice.route_for("https://releases.tolva.test/a");
  EXPECT_EQ(urls(route), std::vector<std::string>{"http://manual.proxy:8080"});
  EXPECT_EQ(route.script_problem, script.failure);
  route = choice.route_for("https://cdn.tolva.test/b");
  EXPECT_EQ(urls(route), std::vector<std::string>{"http://manual.proxy:8080"});
  // The manual proxy's exceptions still hold.
  route = choice.route_for("https://intranet/c");
  EXPECT_EQ(urls(route), std::vector<std::string>{""});
  EXPECT_EQ(script.runs, 1);
}

// Windows detects by default; on most networks it finds nothing, which is
// no failure to tell of, and is not looked for again in the run.
TEST(ProxyChoice, DetectionThatFindsNothingIsNoProblem) {
  ScriptStandIn script;
  ProxySources sources;
  sources.user = {true, "", "", ""};
  sources.script = [&script](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
    ++script.runs;
    return std::unexpected(std::string());
  };
  ProxyChoice choice(std::move(sources));
  for (const char* url : {"https://releases.tolva.test/a", "https://cdn.tolva.test/b"}) {
    const ProxyRoute route = choice.route_for(url);
    EXPECT_EQ(urls(route), std::vector<std::string>{""});
    EXPECT_TRUE(route.script_problem.empty()) << route.script_problem;
  }
  EXPECT_EQ(script.runs, 1);
}

TEST(ProxyChoice, WithoutAnySettingEveryRequestGoesDirect) {
  ProxyChoice choice{ProxySources{}};
  const ProxyRoute route = choice.route_for("https://releases.tolva.test/a");
  EXPECT_EQ(urls(route), std::vector<std::string>{""});
  EXPECT_TRUE(route.usable);
  EXPECT_TRUE(route.script_problem.empty());
}

// The Windows logon goes only to a proxy that the user or an administrator
// named: whoever answers detection on a network names proxies of their own.
TEST(ProxyChoice, TheLogonGoesOnlyToProxiesTheUserOrAnAdministratorNamed) {
  const std::string url = "https://releases.tolva.test/a";
  struct Case {
    const char* name;
    bool auto_detect;
    const char* script_url;
    bool detected;
    const char* logon_hosts;
    std::vector<bool> logon;
  };
  const Case cases[] = {
      {"a script at the address the user set", false, "http://wpad.corp/proxy.pac", false, "", {true, true}},
      {"a detected script", true, "", true, "", {false, false}},
      {"a detected script, the first proxy on the administrator's list", true, "", true, "*.corp.example:8080",
       {true, false}},
      {"a detected script, the list naming another port", true, "", true, "first.corp.example:3128", {false, false}},
      {"a detected script, the list naming plain host names", true, "", true, "<local>", {false, true}},
  };
  for (const Case& c : cases) {
    ScriptStandIn script;
    script.detected = c.detected;
    script.answers[url] = {"first.corp.example:8080", "second:8080"};
    ProxySources sources;
    sources.user = {c.auto_detect, c.script_url, "", ""};
    sources.script = script.run();
    sources.logon_hosts = c.logon_hosts;
    ProxyChoice choice(std::move(sources));
    EXPECT_EQ(logons(choice.route_for(url)), c.logon) << c.name;
  }

  ProxySources manual;
  manual.user = {true, "", "manual.proxy:8080", ""};
  manual.script = [](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
    return std::unexpected(std::string());
  };
  EXPECT_EQ(ProxyChoice(std::move(manual)).route_for(url).proxies,
            (std::vector<RouteProxy>{{"http://manual.proxy:8080", true}}));
  ProxySources environment;
  environment.environment = ProxySetting{"http://env.proxy:3128", "", true};
  EXPECT_EQ(ProxyChoice(std::move(environment)).route_for(url).proxies,
            (std::vector<RouteProxy>{{"http://env.proxy:3128", true}}));
}

TEST(ProxyChoice, AScriptsLongListIsCut) {
  ScriptStandIn script;
  script.answers["https://releases.tolva.test/a"] = {"a:1", "b:1", "c:1", "d:1", "e:1"};
  ProxySources sources;
  sources.user = {false, "http://wpad/proxy.pac", "", ""};
  sources.script = script.run();
  ProxyChoice choice(std::move(sources));
  EXPECT_EQ(urls(choice.route_for("https://releases.tolva.test/a")),
            (std::vector<std::string>{"http://a:1", "http://b:1", "http://c:1"}));
}

// A script's server that never answers holds neither a cancelled request nor
// any other request for longer than the choice waits.
TEST(ProxyChoice, ASlowScriptIsLeftBehindOnCancelAndAfterItsTimeLimit) {
  HeldScript script;
  ProxySources sources;
  sources.user = {false, "http://wpad/proxy.pac", "manual.proxy:8080", ""};
  sources.script = script.run();
  sources.script_time_limit = std::chrono::milliseconds(300);
  ProxyChoice choice(std::move(sources));

  std::atomic<bool> cancel{false};
  std::atomic<bool> returned{false};
  std::thread request([&] {
    choice.route_for("https://releases.tolva.test/a", cancel);
    returned = true;
  });
  script.wait_until_asked(1);
  EXPECT_FALSE(returned.load());
  cancel = true;
  request.join();  // hangs here if cancel can't reach the wait

  // The next request for the host waits for the same answer until the time
  // limit, then goes the way Windows goes without a script, and so does
  // every later one at once.
  ProxyRoute route = choice.route_for("https://releases.tolva.test/b");
  EXPECT_EQ(urls(route), std::vector<std::string>{"http://manual.proxy:8080"});
  EXPECT_EQ(route.script_problem, "the proxy script took too long to answer");
  route = choice.route_for("https://releases.tolva.test/a");
  EXPECT_EQ(route.script_problem, "the proxy script took too long to answer");
}

}  // namespace
}  // namespace tolva::net
