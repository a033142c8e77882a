/*
 * Writes time-stamped lines to a log file with the proxy passwords struck out. Opening the log
 * reads the proxy variables once and keeps their secrets with the file, so later changes to the
 * environment aren't seen. Each line is then stamped, struck, flattened to one row and written at
 * a tracked offset under a mutex.
 */
#include "ui/core/run_log.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "os/environment.hpp"

namespace tolva::ui {
namespace {

// Decodes only a "%" followed by two hex digits and keeps everything else as it stands: "p%40ss"
// gives "p@ss", while "100%" and "%zz" come back unchanged.
std::string percent_decoded(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// "2027-01-04 18:40:00.123Z"
std::string utc_now() {
  // Cut to whole milliseconds first, so that the subseconds printed below are a count from 0 to
  // 999.
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{now - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld.%03ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

}  // namespace

std::vector<std::string> proxy_secrets() {
  constexpr std::array kProxyVariables = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY",
                                          "https_proxy", "HTTP_PROXY", "http_proxy"};
  std::vector<std::string> secrets;
  for (const char* name : kProxyVariables) {
    const auto value = os::environment_variable(name);
    if (!value) continue;
    std::string_view rest(*value);
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    // The user information ends at the last "@" before the host's path.
    rest = rest.substr(0, rest.find('/'));
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) continue;
    const std::string_view user_info = rest.substr(0, at);
    const std::size_t colon = user_info.find(':');
    // A user name without a password isn't collected, and neither is an empty password.
    if (colon == std::string_view::npos || colon + 1 == user_info.size()) continue;
    const std::string_view password = user_info.substr(colon + 1);
    // "user:p%40ss" gives four secrets: itself, "user:p@ss", "p%40ss" and "p@ss". Without escapes
    // the decoded forms are duplicates and are dropped.
    for (std::string secret : {std::string(user_info), percent_decoded(user_info), std::string(password),
                               percent_decoded(password)}) {
      if (!secret.empty() && std::ranges::find(secrets, secret) == secrets.end()) secrets.push_back(std::move(secret));
    }
  }
  // Longest first: "user:password" goes whole before its password alone.
  std::ranges::sort(secrets, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// The search goes on after the inserted mark, so a secret that occurs within the mark itself can't
// loop forever. No secret may be empty, since an empty one matches everywhere; proxy_secrets
// leaves those out.
std::string strike_out(std::string text, std::span<const std::string> secrets) {
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kStruckOut.size())) {
      text.replace(at, secret.size(), kStruckOut);
    }
  }
  return text;
}

std::expected<std::shared_ptr<RunLog>, std::string> RunLog::open(const std::string& path) {
  auto file = os::File::create(path);
  if (!file) return std::unexpected("Couldn't write the log " + path + ": " + file.error().text());
  // The constructor is private, so std::make_shared couldn't call it.
  return std::shared_ptr<RunLog>(new RunLog(std::move(*file), proxy_secrets()));
}

void RunLog::line(std::string_view text) {
  // Secrets are struck before line breaks are replaced, because a decoded secret may contain a
  // break and would no longer match afterwards.
  std::string written = utc_now() + " " + strike_out(std::string(text), secrets_);
  // One line a line: a message's own line breaks would read as new entries.
  std::ranges::replace(written, '\n', ' ');
  std::ranges::replace(written, '\r', ' ');
  written += "\r\n";
  std::lock_guard lock(mutex_);
  // The offset moves only after a full write, so the next line overwrites whatever a failed one
  // left.
  if (file_.write_all_at(written, written_)) written_ += written.size();
  (void)file_.flush();
}

}  // namespace tolva::ui
