#include "net/http_agent.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "net/curl_handle.hpp"
#include "net/curl_result.hpp"
#include "net/flight_size.hpp"
#include "net/folder_source.hpp"
#include "net/hop_callbacks.hpp"
#include "net/proxy_choice.hpp"
#include "net/proxy_rules.hpp"
#include "net/secure_dns.hpp"
#include "net/tls_stack.hpp"
#include "net/tls_trust.hpp"
#include "net/transfer_driver.hpp"

namespace tolva::net {
namespace {

constexpr int kMaxRedirects = 10;
constexpr long kMaxIdleConnections = 10;
constexpr long kIdleSeconds = 15;
// The connect timeouts that a route's proxies may take together.
constexpr int kProxyTurnsBudget = 2;
// What libcurl and this transfer's callbacks observed, for the wording.
CurlResult observed(const WatchedOutcome& outcome, const Transfer& t, const char* error_buffer,
                    const RouteProxy& proxy) {
  CurlResult result;
  result.code = outcome.code;
  result.stop = outcome.stop;
  result.detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(outcome.code);
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &result.proxy_status);
  curl_easy_getinfo(t.easy, CURLINFO_SSL_VERIFYRESULT, &result.verify_result);
  long asked = 0;
  curl_easy_getinfo(t.easy, CURLINFO_PROXYAUTH_AVAIL, &asked);
  result.proxy_sign_ins_asked = static_cast<unsigned long>(asked);
  curl_off_t connected = 0;
  curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
  result.connected = connected > 0;
  result.sent = request_was_sent(t.easy);
  result.in_body = t.in_body;
  result.body_too_large = t.body_too_large;
  result.header_too_big = t.header_too_big;
  result.refused = t.refused;
  result.body_limit = t.limit;
  result.header_bytes = t.header_bytes;
  result.proxy = proxy.url;
  result.proxy_sign_ins = proxy_sign_ins(proxy.url, proxy.logon);
  return result;
}

}  // namespace

// Starts the TLS stack before any other member of the agent touches libcurl
// or OpenSSL, so that an agent made first thing can't let either read the
// machine's configuration or key-log variables.
struct TlsStackStarted {
  TlsStackStarted() { start_tls_stack(); }
};

struct HttpAgent::Impl {
  TlsStackStarted tls_stack_started;  // first: before the driver's multi handle
  AgentSettings settings;
  bool https_only;
  // A release folder, read in place of the network; empty for a server.
  std::string folder;
  std::shared_ptr<ProxyChoice> proxies;
  std::unique_ptr<TlsTrust> tls_trust;  // before the handles and the resolver, which point at it
  std::unique_ptr<SecureDns> resolver;

  std::mutex idle_mutex;
  std::vector<CurlHandle> idle;
  // Declared after the handles, so it goes before them, with none of them in
  // its multi handle.
  TransferDriver driver{kMaxIdleConnections, kConnectionsAtOnce};  // shaped as the server answers

  // Requests on their way: at most one per connection over HTTP/1.1, many
  // streams over a few connections over HTTP/2. Whichever the server spoke
  // last decides; until it has spoken, HTTP/1.1.
  std::mutex flight_mutex;
  std::condition_variable flight_changed;
  int in_flight = 0;
  std::atomic<bool> multiplexing{false};
  FlightSize streams{kStreamsAtOnce, kMostStreamsAtOnce};  // under flight_mutex
  std::atomic<int> stream_limit{kStreamsAtOnce};

  int flight_limit() const { return multiplexing.load() ? stream_limit.load() : kConnectionsAtOnce; }

  // The streams spread evenly: a long queue of requests opens every
  // connection, and none carries more than its share.
  static long streams_per_connection(int limit) { return (limit + kHttp2Connections - 1) / kHttp2Connections; }

  // False when the cancel flag was set first.
  bool enter_flight(const std::atomic<bool>& cancel) {
    std::unique_lock lock(flight_mutex);
    while (in_flight >= flight_limit()) {
      if (cancel.load()) return false;
      flight_changed.wait_for(lock, kWatchSlice);
    }
    ++in_flight;
    return true;
  }

  // The driver's limits for what the server spoke last: eight connections
  // over HTTP/1.1, the few over HTTP/2 with the streams spread among them.
  void shape_connections() {
    if (multiplexing.load()) {
      driver.set_limits(kHttp2Connections, streams_per_connection(stream_limit.load()));
    } else {
      driver.set_limits(kConnectionsAtOnce, streams_per_connection(stream_limit.load()));
    }
  }

  void leave_flight(CURL* easy, bool answered) {
    long version = 0;
    curl_off_t body = 0, connected = 0, looked_up = 0;
    const bool spoke = curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK && version != 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &looked_up);
    {
      // One lock around the limits and the driver's shape, so that the last
      // shape set is the one for the last limits.
      std::lock_guard lock(flight_mutex);
      --in_flight;
      if (spoke && multiplexing.exchange(version == CURL_HTTP_VERSION_2_0) != (version == CURL_HTTP_VERSION_2_0)) {
        shape_connections();
      }
      if (answered && multiplexing.load()) {
        streams.note(FlightSize::Clock::now(), static_cast<std::uint64_t>(std::max<curl_off_t>(body, 0)),
                     std::chrono::microseconds(connected > looked_up ? connected - looked_up : 0));
        if (streams.limit() != stream_limit.load()) {
          stream_limit = streams.limit();
          shape_connections();
        }
      }
    }
    flight_changed.notify_all();
  }

  CurlHandle take_handle() {
    {
      std::lock_guard lock(idle_mutex);
      if (!idle.empty()) {
        CurlHandle handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    CurlHandle handle = new_curl_handle(https_only, *tls_trust);
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timings.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
    // Redirects are followed here, hop by hop, so that every host a request
    // reaches is resolved through DNS-over-HTTPS.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);
    // libcurl's own 16 KiB receive buffer: a 128 KiB one made TLS transfers
    // on loopback five times slower (78 against 374 MiB/s on one thread).
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    // A request given up (cancelled, timed out) must not wait for a system
    // name lookup to come back.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // A request waits for a connection being opened to the same host rather
    // than open one of its own, in case that one can carry it beside others.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    return handle;
  }

  void return_handle(CurlHandle handle) {
    std::lock_guard lock(idle_mutex);
    idle.push_back(std::move(handle));
  }

  // One request without following a redirect: the redirect's target, nothing
  // for the answer itself, or the error. Each proxy of the URL's route is
  // tried in turn while the one before can't be reached.
  std::expected<std::optional<std::string>, HttpError> hop(CURL* easy, const std::string& url,
                                                           std::uint64_t body_limit, const BodySink& sink,
                                                           const SizeHint& size_hint,
                                                           const std::atomic<bool>& cancel) {
    if (https_only && !url.starts_with("https://")) return std::unexpected(HttpError{HttpErrorKind::HttpsOnly, url});
    UrlHost host;
    std::string detail;
    if (!split_url(url, host, detail)) return std::unexpected(HttpError{HttpErrorKind::BadUri, detail});
    const ProxyRoute route = proxies->route_for(url, cancel);
    if (cancel.load()) return std::unexpected(HttpError{HttpErrorKind::Cancelled, {}});
    if (!route.usable) return std::unexpected(HttpError{HttpErrorKind::InvalidProxy, {}});

    // Proxies that can't be reached are passed over, within one budget for
    // them all, so that a long list can't hold the request for long.
    const auto budget_end = std::chrono::steady_clock::now() + kProxyTurnsBudget * settings.timings.connect_timeout;
    std::expected<std::optional<std::string>, HttpError> result;
    for (std::size_t i = 0; i < route.proxies.size(); ++i) {
      result = attempt(easy, url, host, route.proxies[i], route.no_proxy, body_limit, sink, size_hint, cancel);
      const bool next = !result && result.error().kind == HttpErrorKind::ProxyUnreachable;
      if (!next || i + 1 == route.proxies.size() || std::chrono::steady_clock::now() >= budget_end) break;
    }
    if (!result && !route.script_problem.empty() && going_without_failed(result.error().kind)) {
      return std::unexpected(HttpError{HttpErrorKind::ProxyScriptFailed, route.script_problem +
                                                                              ", and going without it failed: " +
                                                                              describe_http_error(result.error())});
    }
    return result;
  }

  // The failures that a missing proxy would explain.
  static bool going_without_failed(HttpErrorKind kind) {
    return kind == HttpErrorKind::ConnectionFailed || kind == HttpErrorKind::ConnectTimeout ||
           kind == HttpErrorKind::HostNotFound || kind == HttpErrorKind::ProxyUnreachable;
  }

  std::expected<std::optional<std::string>, HttpError> attempt(CURL* easy, const std::string& url,
                                                               const UrlHost& host, const RouteProxy& proxy,
                                                               const std::string& no_proxy, std::uint64_t body_limit,
                                                               const BodySink& sink, const SizeHint& size_hint,
                                                               const std::atomic<bool>& cancel) {
    // Addresses from DNS-over-HTTPS go to libcurl as pre-resolved entries;
    // without them libcurl asks the system resolver itself. A proxy that
    // takes the name resolves it itself: looking it up here would only cost
    // time, and may not work on a network that needs the proxy.
    CurlList resolved;
    // With the environment's exceptions libcurl may go direct after all.
    if (resolves_names_here(proxy.url) || !no_proxy.empty()) {
      if (const std::string entry = resolver->resolve_entry(host.host, host.port, cancel); !entry.empty()) {
        resolved.reset(curl_slist_append(nullptr, entry.c_str()));
      }
    }
    if (cancel.load() || !enter_flight(cancel)) return std::unexpected(HttpError{HttpErrorKind::Cancelled, {}});

    Transfer transfer{&sink, body_limit, easy, size_hint ? &size_hint : nullptr};
    char error_buffer[CURL_ERROR_SIZE] = {};
    apply_proxy(easy, proxy.url, no_proxy, proxy.logon);
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolved.get());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    const TransferWatch watch{&cancel, settings.timings.read_timeout, settings.timings.floor_window,
                              settings.timings.floor_rate};
    const WatchedOutcome outcome = driver.run(easy, watch);
    leave_flight(easy, outcome.stop == WatchStop::None && outcome.code == CURLE_OK);

    std::expected<std::optional<std::string>, HttpError> result;
    const bool cut_redirect = outcome.stop == WatchStop::None && outcome.code == CURLE_WRITE_ERROR && transfer.redirecting;
    if (outcome.stop != WatchStop::None || (outcome.code != CURLE_OK && !cut_redirect)) {
      result = std::unexpected(classify(observed(outcome, transfer, error_buffer, proxy)));
    } else if (transfer.redirecting) {
      char* target = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
      if (target == nullptr) {
        result = std::unexpected(HttpError{HttpErrorKind::RedirectFailed, {}});
      } else {
        result = std::optional<std::string>(target);
      }
    }
    // The handle outlives this call in the idle list; it must not point at this frame.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    return result;
  }
};

HttpAgent::HttpAgent(std::string_view base_url, AgentSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->https_only = base_url.starts_with("https://");
  if (is_release_folder(base_url)) impl_->folder = base_url;
  const os::Policy& policy = impl_->settings.policy;
  impl_->proxies = impl_->settings.proxies ? impl_->settings.proxies : ProxyChoice::of_this_user(policy);
  // With DNS-over-HTTPS off, every name goes to the system's resolver.
  if (!policy.dns_over_https) impl_->settings.doh_endpoints.clear();
  impl_->tls_trust = std::make_unique<TlsTrust>(policy.machine_roots);
  impl_->shape_connections();
  impl_->resolver = std::make_unique<SecureDns>(impl_->settings.doh_endpoints, impl_->settings.timings.lookup_timeout,
                                                impl_->proxies, *impl_->tls_trust);
}

HttpAgent::~HttpAgent() = default;

const AgentTimings& HttpAgent::timings() const { return impl_->settings.timings; }

SecureDns& HttpAgent::resolver() const { return *impl_->resolver; }

int HttpAgent::requests_at_once() const { return impl_->flight_limit(); }

std::expected<void, HttpError> HttpAgent::get(std::string_view url, std::uint64_t body_limit, const BodySink& sink,
                                              const std::atomic<bool>& cancel, const SizeHint& size_hint) const {
  // An agent of a folder never opens a connection: what it can't find there
  // it doesn't look for on the network.
  if (!impl_->folder.empty()) {
    auto read = read_from_folder(impl_->folder, url, body_limit, sink, cancel, size_hint);
    if (!read) note_failure(failure_kind_of(read.error()));
    return read;
  }
  CurlHandle handle = impl_->take_handle();
  std::string current(url);
  std::expected<void, HttpError> result;
  for (int redirects = 0;; ++redirects) {
    auto hop = impl_->hop(handle.get(), current, body_limit, sink, size_hint, cancel);
    if (!hop) {
      result = std::unexpected(std::move(hop.error()));
      break;
    }
    if (!*hop) break;
    if (redirects == kMaxRedirects) {
      result = std::unexpected(HttpError{HttpErrorKind::TooManyRedirects, {}});
      break;
    }
    current = std::move(**hop);
  }
  impl_->return_handle(std::move(handle));
  if (!result) note_failure(failure_kind_of(result.error()));
  return result;
}

std::shared_ptr<HttpAgent> new_http_agent(std::string_view base_url) {
  AgentSettings settings;
  settings.policy = os::read_policy();
  return std::make_shared<HttpAgent>(base_url, std::move(settings));
}

}  // namespace tolva::net
