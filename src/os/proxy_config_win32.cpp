/*
 * Reads the user's proxy settings from WinHTTP and asks it what a proxy script answers for an
 * address. One WinHTTP session is made at the first question, shared by later ones and closed with
 * the ProxyScript. Each question tries detection first, if wanted, and then the configured script
 * address. Failures travel as Win32 codes inside and become text only at the public method.
 */
#include <windows.h>
#include <winhttp.h>

#include <mutex>

#include "os/proxy_config.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

// Takes over a string WinHTTP allocated for the caller.
std::string take_global(LPWSTR text) {
  // A field WinHTTP left null becomes an empty string. Text that can't be converted does too, and
  // its memory is still freed.
  if (text == nullptr) return {};
  std::string out = wide_to_utf8(text).value_or(std::string());
  GlobalFree(text);
  return out;
}

std::string script_failure(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_AUTODETECTION_FAILED: return "no proxy script was found on this network";
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT: return "the proxy script couldn't be fetched";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT: return "the proxy script couldn't be run";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL: return "the proxy script's address can't be used";
    default: return "Windows couldn't run the proxy script (error " + std::to_string(code) + ")";
  }
}

}  // namespace

UserProxyConfig user_proxy_config() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {};
  UserProxyConfig config;
  config.auto_detect = settings.fAutoDetect != FALSE;
  config.script_url = take_global(settings.lpszAutoConfigUrl);
  config.proxy = take_global(settings.lpszProxy);
  config.bypass = take_global(settings.lpszProxyBypass);
  return config;
}

ProxyScript::ProxyScript(std::string_view user_agent) : user_agent_(user_agent) {}

ProxyScript::~ProxyScript() {
  // The handle is null if no question was ever asked or the session couldn't be opened. Calls to
  // proxies_for must have ended by now, as they use the handle without holding the mutex.
  if (session_ != nullptr) WinHttpCloseHandle(static_cast<HINTERNET>(session_));
}

namespace {

// Splits a list at semicolons, spaces and tabs, skipping empty pieces. For "a:80; b:81" the first
// piece ends at 4, the space at 5 gives nothing, and the second piece runs from 6 to the end.
std::vector<std::string> proxies_in(const std::string& list) {
  std::vector<std::string> proxies;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of("; \t", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) proxies.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return proxies;
}

// One question to WinHTTP, by detection or at the script's address, never
// both, so that the answer's origin is known.
std::expected<std::vector<std::string>, DWORD> ask(HINTERNET session, const std::wstring& url,
                                                   const std::wstring* script_url) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (script_url == nullptr) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    // Whoever answers detection on this network chose the script's server:
    // it gets no Windows logon.
    options.fAutoLogonIfChallenged = FALSE;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script_url->c_str();
    // A script at the address the user set, behind a server that asks for
    // the Windows sign-in, is fetched with the user's own logon, as Windows
    // itself does.
    options.fAutoLogonIfChallenged = TRUE;
  }
  WINHTTP_PROXY_INFO info{};
  // The error code is taken at once, before another Windows call can replace it.
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return std::unexpected(GetLastError());
  const std::string list = take_global(info.lpszProxy);
  // The exceptions aren't used, but the string belongs to the caller and has to be freed. Both
  // strings are taken before the access type is checked, so neither return below leaks them.
  take_global(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::vector<std::string>();
  return proxies_in(list);
}

}  // namespace

std::expected<ProxyScriptAnswer, std::string> ProxyScript::proxies_for(std::string_view url, bool auto_detect,
                                                                       std::string_view script_url) {
  const auto wide_url = utf8_to_wide(url);
  const auto wide_script = utf8_to_wide(script_url);
  if (!wide_url || !wide_script) return std::unexpected(script_failure(ERROR_WINHTTP_INVALID_URL));
  HINTERNET session = nullptr;
  {
    // The lock covers creation and the copy of the handle, not the script run, so one slow script
    // doesn't hold up other threads here.
    std::lock_guard lock(session_mutex_);
    if (session_ == nullptr) {
      const std::wstring agent = utf8_to_wide(user_agent_).value_or(std::wstring());
      session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
      // session_ stays null after a failure, so the next call tries again.
      if (session_ == nullptr) return std::unexpected(script_failure(GetLastError()));
      // Set while the lock is held, so no other thread can get the session before its timeouts are
      // in place.
      WinHttpSetTimeouts(static_cast<HINTERNET>(session_), kProxyScriptStepTimeoutMs, kProxyScriptStepTimeoutMs,
                         kProxyScriptStepTimeoutMs, kProxyScriptStepTimeoutMs);
    }
    session = static_cast<HINTERNET>(session_);
  }
  if (auto_detect) {
    auto detected = ask(session, *wide_url, nullptr);
    // An empty list is a success too: a detected script that answers "direct" settles the matter,
    // and script_url isn't asked.
    if (detected) return ProxyScriptAnswer{std::move(*detected), /*detected=*/true};
    // Windows goes on to the address the user set when detection gives nothing.
    if (script_url.empty()) {
      // Only "nothing detected" is silent. A script that was detected but couldn't be fetched or
      // run is still reported.
      if (detected.error() == ERROR_WINHTTP_AUTODETECTION_FAILED) return std::unexpected(std::string());
      return std::unexpected(script_failure(detected.error()));
    }
  }
  // Reached with an empty address only when detection wasn't asked for either, so there is nothing
  // to run.
  if (script_url.empty()) return std::unexpected(std::string());
  auto configured = ask(session, *wide_url, &*wide_script);
  if (!configured) return std::unexpected(script_failure(configured.error()));
  return ProxyScriptAnswer{std::move(*configured), /*detected=*/false};
}

}  // namespace tolva::os
