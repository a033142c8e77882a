/*
 * Turns Windows' proxy and exception lists into answers for one request, working on text alone.
 * manual_proxy_for picks an entry for a scheme and proxy_url_of makes it a URL that libcurl takes;
 * bypasses_proxy checks a target against the exceptions. The remaining functions read facts off a
 * finished proxy URL. Schemes passed in must be lower case, since list entries are lowered before
 * the comparison and the scheme is not.
 */
#include "net/proxy_rules.hpp"

#include "os/text.hpp"

namespace tolva::net {
namespace {

// The entries are views into list, which must outlive them. Separators in a row yield no empty
// entries: "a;; b" gives "a" and "b".
std::vector<std::string_view> split_entries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of(separators, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// '*' matches any run of characters, '?' nothing special; both sides lower case.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Lets the star match nothing at first and notes where to come back to. Only the latest star
      // is ever retried.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the star takes in one more character and the rest is tried again. "*.corp"
      // on "a.corp.corp" first matches the middle ".corp", runs out of pattern, and finds the end
      // after further retries.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Text used up with pattern left over is no match, once trailing stars are skipped.
  return p == pattern.size();
}

// The authority of a proxy URL: what lies between "scheme://" and any path.
std::string_view authority_of(std::string_view url) {
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  return url.substr(0, url.find('/'));
}

bool has_port(std::string_view address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  // An IPv6 literal's own colons sit inside its brackets.
  const std::size_t bracket = address.rfind(']');
  // "[::1]" has its last colon before the bracket, so no port; "[::1]:8080" has one after it.
  return bracket == std::string_view::npos || colon > bracket;
}

}  // namespace

std::string proxy_url_of(std::string_view entry) {
  std::string url(entry);
  if (url.find("://") == std::string::npos) url = "http://" + url;
  const std::string_view authority = authority_of(url);
  // The sign-in is cut off before the port check, or the colon in "user:password@proxy" would pass
  // for a port.
  const std::size_t at = authority.rfind('@');
  const std::string_view address = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // libcurl's own default would be 1080.
  if (!has_port(address)) url.insert(static_cast<std::size_t>(authority.data() - url.data()) + authority.size(), ":80");
  return url;
}

std::string manual_proxy_for(std::string_view list, std::string_view scheme) {
  std::string_view own;
  std::string_view every;
  std::string_view socks;
  // Collects the first entry of each sort and decides only afterwards, so precedence doesn't
  // depend on the order in the list.
  for (const std::string_view entry : split_entries(list, "; \t")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (every.empty()) every = entry;
      continue;
    }
    const std::string name = os::ascii_lowercase(entry.substr(0, equals));
    const std::string_view address = entry.substr(equals + 1);
    // "https=" without an address counts as absent, and the request can still use the entry for
    // every scheme.
    if (address.empty()) continue;
    if (name == scheme && own.empty()) own = address;
    if (name == "socks" && socks.empty()) socks = address;
  }
  if (!own.empty()) return proxy_url_of(own);
  if (!every.empty()) return proxy_url_of(every);
  if (!socks.empty()) return proxy_url_of("socks4://" + std::string(socks));
  return {};
}

bool bypasses_proxy(std::string_view exceptions, std::string_view scheme, std::string_view host, long port) {
  std::string bare_host = os::ascii_lowercase(host);
  // Brackets go from host and rule alike, so "[::1]" compares equal on both sides.
  if (bare_host.size() > 2 && bare_host.front() == '[' && bare_host.back() == ']') {
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  }
  for (const std::string_view raw : split_entries(exceptions, ";, \t\r\n")) {
    std::string rule = os::ascii_lowercase(raw);
    if (rule == "<local>") {
      // An IPv6 address has no dot either; the colon test keeps it from counting as a local name.
      if (bare_host.find('.') == std::string::npos && bare_host.find(':') == std::string::npos) return true;
      continue;
    }
    if (const std::size_t scheme_end = rule.find("://"); scheme_end != std::string::npos) {
      // A rule for another scheme is skipped whole, before its port or host is looked at.
      if (rule.substr(0, scheme_end) != scheme) continue;
      rule.erase(0, scheme_end + 3);
    }
    // The port has to go before the brackets and the pattern are handled: "*.corp:8443" on port
    // 8443 is matched as "*.corp".
    if (has_port(rule)) {
      const std::size_t colon = rule.rfind(':');
      if (rule.substr(colon + 1) != std::to_string(port)) continue;
      rule.erase(colon);
    }
    if (rule.size() > 2 && rule.front() == '[' && rule.back() == ']') rule = rule.substr(1, rule.size() - 2);
    if (!rule.empty() && glob_matches(rule, bare_host)) return true;
  }
  return false;
}

std::string proxy_display_name(std::string_view proxy_url) {
  std::string_view authority = authority_of(proxy_url);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(authority);
}

bool resolves_names_here(std::string_view proxy_url) {
  // The "://" in the prefixes matters: socks4a and socks5h, where the proxy looks names up, don't
  // match.
  return proxy_url.empty() || proxy_url.starts_with("socks4://") || proxy_url.starts_with("socks5://");
}

bool proxy_carries_sign_in(std::string_view proxy_url) {
  return authority_of(proxy_url).find('@') != std::string_view::npos;
}

}  // namespace tolva::net
