/*
 * Looks up host names over HTTPS and returns them as entries that tie a host and port to
 * addresses. resolve_entry answers from the cache found_ or calls lookup_doh, which asks the
 * endpoints in order until one gives an IPv4 address; addresses_in_answer picks those out of the
 * JSON reply. An empty result means there is nothing to pin, whether the host needs no lookup, the
 * lookup failed or the request was cancelled. found_mutex_ guards the cache and is held through a
 * lookup, so lookups run one at a time.
 */
#include "net/secure_dns.hpp"

#include <nlohmann/json.hpp>

#include "net/watched_transfer.hpp"
#include "os/text.hpp"

namespace tolva::net {
namespace {

constexpr long kARecord = 1;

bool is_ip_literal(std::string_view host) {
  // libcurl gives IPv6 hosts in brackets; a colon appears in no host name.
  return is_ipv4_address(host) || host.starts_with('[') || host.find(':') != std::string_view::npos;
}

// Keeps letters, digits and "-._~" and writes other bytes as two hex digits, so a space becomes
// "%20" and a name can't add parameters to the query.
std::string percent_encoded(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Through unsigned char, as a negative char would give a negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

std::size_t append_limited(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<std::string*>(user);
  const std::size_t length = size * count;
  // Returning less than was offered makes libcurl end the transfer with a write error, so an
  // oversized reply fails the lookup instead of being cut and parsed.
  if (body.size() + length > kMaxLookupBody) return 0;
  body.append(data, length);
  return length;
}

}  // namespace

bool is_ipv4_address(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    // Also turns down leading zeros such as "010", which some parsers read as octal. At most three
    // digits means value can't pass 999, so it can't overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    // The end of the text must come right after the fourth part: "1.2.3" fails here, and
    // "1.2.3.4." fails on the next line.
    if (dot == text.size()) return parts == 4;
    if (parts == 4) return false;
    start = dot + 1;
  }
}

std::vector<std::string> addresses_in_answer(std::string_view body) {
  // Without exceptions, bad JSON gives a discarded value, which is no object and so yields an
  // empty list.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> addresses;
  if (!answer.is_object()) return addresses;
  const auto status = answer.find("Status");
  // Status 0 is DNS's code for no error.
  if (status == answer.end() || !status->is_number_integer() || status->get<long long>() != 0) return addresses;
  const auto records = answer.find("Answer");
  if (records == answer.end() || !records->is_array()) return addresses;
  for (const nlohmann::json& record : *records) {
    if (!record.is_object()) continue;
    const auto type = record.find("type");
    const auto data = record.find("data");
    // Other record types, such as the CNAMEs that often come before the addresses, are skipped
    // without spoiling the rest.
    if (type == record.end() || !type->is_number_integer() || type->get<long long>() != kARecord) continue;
    if (data == record.end() || !data->is_string() || !is_ipv4_address(data->get_ref<const std::string&>())) continue;
    addresses.push_back(data->get<std::string>());
  }
  return addresses;
}

// unreachable_ has one flag per endpoint under the same index, all false at first. Its size comes
// from the member endpoints_, which must be declared ahead of it, as the parameter is moved from
// by then.
SecureDns::SecureDns(std::vector<std::string> endpoints, std::chrono::milliseconds lookup_timeout,
                     std::shared_ptr<ProxyChoice> proxies, const TlsTrust& trust)
    : endpoints_(std::move(endpoints)),
      lookup_timeout_(lookup_timeout),
      proxies_(std::move(proxies)),
      trust_(trust),
      unreachable_(std::make_unique<std::atomic<bool>[]>(endpoints_.size())) {}

// The entry has the form of libcurl's CURLOPT_RESOLVE, "host:443:first,second". The cache goes by
// lower-case host alone, so requests to different ports share one lookup.
std::string SecureDns::resolve_entry(std::string_view host, long port, const std::atomic<bool>& cancel) {
  if (is_ip_literal(host) || os::ascii_lowercase(host) == "localhost") return {};
  const std::string key = os::ascii_lowercase(host);
  std::vector<std::string> addresses;
  bool known = false;
  {
    std::lock_guard lock(found_mutex_);
    if (const auto found = found_.find(key); found != found_.end()) {
      addresses = found->second;
      known = true;
    }
  }
  if (!known) {
    // An endpoint's way out may wait for a proxy script's answer: found
    // before the cache lock, which every other request needs, and kept by
    // the proxy choice for the lookup itself.
    for (const std::string& endpoint : endpoints_) {
      proxies_->route_for(endpoint, cancel);
      if (cancel.load()) return {};
    }
    std::lock_guard lock(found_mutex_);
    // Another request may have stored the name while this one had no lock, so the cache is checked
    // again before a lookup.
    if (const auto found = found_.find(key); found != found_.end()) {
      addresses = found->second;
    } else {
      addresses = lookup_doh(host, cancel);
      // Must come before the store: a cancelled lookup is empty too, and would be kept as if the
      // name had no addresses.
      if (cancel.load()) return {};
      // Empty results are kept as well, so a name that failed isn't looked up again by this
      // object.
      found_.emplace(key, addresses);
    }
  }
  if (addresses.empty()) return {};
  std::string entry = std::string(host) + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size() && i < kMaxResolvedAddresses; ++i) {
    if (i > 0) entry += ',';
    entry += addresses[i];
  }
  return entry;
}

std::vector<std::string> SecureDns::lookup_doh(std::string_view name, const std::atomic<bool>& cancel) {
  for (std::size_t i = 0; i < endpoints_.size(); ++i) {
    const std::string& endpoint = endpoints_[i];
    if (cancel.load()) return {};
    if (unreachable_[i]) continue;
    const ProxyRoute route = proxies_->route_for(endpoint, cancel);
    if (cancel.load()) return {};
    // An unusable proxy setting says nothing about the endpoint, so its flag stays clear.
    if (!route.usable) continue;
    CurlHandle handle = new_curl_handle(/*https_only=*/true, trust_);
    CURL* easy = handle.get();
    const std::string url = endpoint + "?" + percent_encoded("name") + "=" + percent_encoded(name) + "&" +
                            percent_encoded("type") + "=" + percent_encoded("A");
    CurlList headers(curl_slist_append(nullptr, "accept: application/dns-json"));
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(lookup_timeout_.count()));
    // The connect limit is capped by the whole lookup's limit, in case that is set shorter.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(kLookupConnectTimeout, lookup_timeout_).count()));
    // Makes a status of 400 or more an error, so an error page doesn't get to the JSON parser.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_limited);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Lets cleanup go ahead without waiting for a resolver thread that is still busy after a
    // timeout.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // A lookup is only ever a first try: the first way of the route serves.
    apply_proxy(easy, route.proxies.front().url, route.no_proxy, route.proxies.front().logon);
    const CurlMulti multi = new_curl_multi();
    const WatchedOutcome outcome = run_watched(multi.get(), easy, TransferWatch{.cancel = &cancel});
    if (outcome.stop != WatchStop::None || outcome.code != CURLE_OK) {
      curl_off_t connected = 0;
      curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
      // A connect time of zero means no connection was made, and this endpoint is then skipped for
      // the life of the object. A cancel, or a failure after connecting, such as a slow reply,
      // doesn't count against it.
      if (outcome.stop == WatchStop::None && connected == 0) unreachable_[i] = true;
      continue;
    }
    std::vector<std::string> addresses = addresses_in_answer(body);
    // A reply without addresses isn't final; the next endpoint is asked.
    if (!addresses.empty()) return addresses;
  }
  return {};
}

}  // namespace tolva::net
