#include "net/http_agent.hpp"

#include <mutex>

#include "net/curl_handle.hpp"
#include "net/secure_dns.hpp"

namespace tolva::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
constexpr long kMaxIdleConnectionsPerHandle = 1;
constexpr long kIdleSeconds = 15;

// What one transfer's callbacks observed, so that the outcome can be told
// apart after curl_easy_perform returns.
struct Transfer {
  const BodySink* sink;
  std::uint64_t limit;
  std::chrono::milliseconds read_timeout;
  CURL* easy;
  bool https_only;
  Clock::time_point last_activity = Clock::now();
  std::uint64_t received = 0;
  std::uint64_t header_bytes = 0;
  bool in_body = false;
  bool body_too_large = false;
  bool header_too_big = false;
  bool refused = false;
  bool read_timed_out = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  t.last_activity = Clock::now();
  // Each response of a redirect chain has its own header block.
  if (std::string_view(data, length).starts_with("HTTP/")) t.header_bytes = 0;
  t.header_bytes += length;
  if (t.header_bytes > kMaxResponseHeaderBytes) {
    t.header_too_big = true;
    return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  t.last_activity = Clock::now();
  t.in_body = true;
  if (t.received + length > t.limit) {
    // The reader still gets the part within the limit, as if it had read up
    // to the limit and no further.
    const std::size_t allowed = static_cast<std::size_t>(t.limit - t.received);
    if (allowed > 0) (*t.sink)(std::span<const char>(data, allowed));
    t.received = t.limit;
    t.body_too_large = true;
    return 0;
  }
  t.received += length;
  if (!(*t.sink)(std::span<const char>(data, length))) {
    t.refused = true;
    return 0;
  }
  return length;
}

// libcurl has no timeout for a single read, so the progress callback, which
// runs at least once a second, measures the silence since the last byte once
// the request is on its way.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  const auto now = Clock::now();
  if (pretransfer == 0) {
    t.last_activity = now;
    return 0;
  }
  if (now - t.last_activity > t.read_timeout) {
    t.read_timed_out = true;
    return 1;
  }
  return 0;
}

bool connected(CURL* easy) {
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  return pretransfer > 0;
}

HttpError classify(CURLcode code, const Transfer& t, const char* error_buffer) {
  std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  HttpError error{HttpErrorKind::Other, detail, 0, t.in_body};
  auto make = [&](HttpErrorKind kind, std::uint64_t number = 0) {
    error.kind = kind;
    error.number = number;
    return error;
  };
  if (t.body_too_large) return make(HttpErrorKind::BodyTooLarge, t.limit);
  if (t.header_too_big) return make(HttpErrorKind::HeaderTooBig, t.header_bytes);
  if (t.refused) return make(HttpErrorKind::BodyRefused);
  if (t.read_timed_out) return make(HttpErrorKind::ReadTimeout);

  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  long proxy_status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  // A refused tunnel can surface as several codes; the proxy's answer decides.
  if (proxy_status >= 300) return make(HttpErrorKind::ProxyConnect);
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: return make(HttpErrorKind::Status, static_cast<std::uint64_t>(status));
    case CURLE_COULDNT_RESOLVE_HOST: return make(HttpErrorKind::HostNotFound);
    case CURLE_COULDNT_RESOLVE_PROXY: return make(HttpErrorKind::InvalidProxy);
    case CURLE_COULDNT_CONNECT: return make(HttpErrorKind::ConnectionFailed);
    case CURLE_OPERATION_TIMEDOUT:
      return make(connected(t.easy) ? HttpErrorKind::ReadTimeout : HttpErrorKind::ConnectTimeout);
    case CURLE_TOO_MANY_REDIRECTS: return make(HttpErrorKind::TooManyRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // The first URL was checked before sending, so this is a redirect whose
      // target libcurl refused; it has become the effective URL.
      char* target = nullptr;
      curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &target);
      if (target != nullptr) error.detail = target;
      return make(t.https_only ? HttpErrorKind::HttpsOnly : HttpErrorKind::BadUri);
    }
    case CURLE_URL_MALFORMAT: return make(HttpErrorKind::BadUri);
    case CURLE_PEER_FAILED_VERIFICATION: return make(HttpErrorKind::Certificate);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return make(HttpErrorKind::Io);
    case CURLE_PROXY: return make(HttpErrorKind::ProxyConnect);
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING: return make(HttpErrorKind::Protocol);
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return make(HttpErrorKind::Http);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT: return make(HttpErrorKind::Tls);
    default: return make(HttpErrorKind::Other);
  }
}

}  // namespace

struct HttpAgent::Impl {
  AgentSettings settings;
  bool https_only;
  ProxySetting proxy;
  std::unique_ptr<SecureDns> resolver;

  // Easy handles not in use. Each keeps its own kept-alive connection, so a
  // thread that takes a handle back reuses the connection of its last request.
  std::mutex idle_mutex;
  std::vector<CurlHandle> idle;

  CurlHandle take_handle() {
    {
      std::lock_guard lock(idle_mutex);
      if (!idle.empty()) {
        CurlHandle handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    CurlHandle handle = new_curl_handle(https_only);
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timings.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, kMaxIdleConnectionsPerHandle);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);
    // libcurl's own 16 KiB receive buffer: a 128 KiB one made TLS transfers
    // on loopback five times slower (78 against 374 MiB/s on one thread).
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    apply_proxy(easy, proxy);
    return handle;
  }

  void return_handle(CurlHandle handle) {
    std::lock_guard lock(idle_mutex);
    idle.push_back(std::move(handle));
  }
};

HttpAgent::HttpAgent(std::string_view base_url, AgentSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->https_only = base_url.starts_with("https://");
  impl_->proxy = proxy_from_environment();
  impl_->resolver = std::make_unique<SecureDns>(impl_->settings.doh_endpoints, impl_->settings.timings.lookup_timeout,
                                                impl_->proxy);
}

HttpAgent::~HttpAgent() = default;

const AgentTimings& HttpAgent::timings() const { return impl_->settings.timings; }

SecureDns& HttpAgent::resolver() const { return *impl_->resolver; }

std::expected<void, HttpError> HttpAgent::get(std::string_view url, std::uint64_t body_limit,
                                              const BodySink& sink) const {
  if (impl_->https_only && !url.starts_with("https://")) {
    return std::unexpected(HttpError{HttpErrorKind::HttpsOnly, std::string(url)});
  }
  if (!impl_->proxy.usable) return std::unexpected(HttpError{HttpErrorKind::InvalidProxy, {}});
  UrlHost host;
  std::string detail;
  if (!split_url(url, host, detail)) return std::unexpected(HttpError{HttpErrorKind::BadUri, detail});

  CurlHandle handle = impl_->take_handle();
  CURL* easy = handle.get();
  // Addresses from DNS-over-HTTPS go to libcurl as pre-resolved entries;
  // without them libcurl asks the system resolver itself.
  CurlList resolved;
  if (const std::string entry = impl_->resolver->resolve_entry(host.host, host.port); !entry.empty()) {
    resolved.reset(curl_slist_append(nullptr, entry.c_str()));
  }
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolved.get());

  Transfer transfer{&sink, body_limit, impl_->settings.timings.read_timeout, easy, impl_->https_only};
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  curl_easy_setopt(easy, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode code = curl_easy_perform(easy);
  std::expected<void, HttpError> result;
  if (code != CURLE_OK) {
    result = std::unexpected(classify(code, transfer, error_buffer));
  } else {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect that libcurl could not follow (no Location) is no answer.
    if (status >= 300 && status < 400) result = std::unexpected(HttpError{HttpErrorKind::RedirectFailed, {}});
  }
  // The handle outlives this call in the idle list; it must not point at this frame.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
  impl_->return_handle(std::move(handle));
  return result;
}

std::shared_ptr<HttpAgent> new_http_agent(std::string_view base_url) {
  return std::make_shared<HttpAgent>(base_url, AgentSettings{});
}

}  // namespace tolva::net
