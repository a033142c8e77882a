#include <windows.h>
#include <winhttp.h>

#include "os/proxy_config.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

// Takes over a string WinHTTP allocated for the caller.
std::string take_global(LPWSTR text) {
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
  if (session_ != nullptr) WinHttpCloseHandle(static_cast<HINTERNET>(session_));
}

std::expected<std::vector<std::string>, std::string> ProxyScript::proxies_for(std::string_view url, bool auto_detect,
                                                                              std::string_view script_url) {
  const auto wide_url = utf8_to_wide(url);
  const auto wide_script = utf8_to_wide(script_url);
  if (!wide_url || !wide_script) return std::unexpected(script_failure(ERROR_WINHTTP_INVALID_URL));
  if (session_ == nullptr) {
    const std::wstring agent = utf8_to_wide(user_agent_).value_or(std::wstring());
    session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
    if (session_ == nullptr) return std::unexpected(script_failure(GetLastError()));
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = wide_script->c_str();
  }
  // A script behind a server that asks for the Windows sign-in is fetched
  // with the user's own logon, as Windows itself does.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(static_cast<HINTERNET>(session_), wide_url->c_str(), &options, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_AUTODETECTION_FAILED && script_url.empty()) return std::unexpected(std::string());
    return std::unexpected(script_failure(code));
  }
  const std::string list = take_global(info.lpszProxy);
  take_global(info.lpszProxyBypass);
  std::vector<std::string> proxies;
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return proxies;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of("; \t", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) proxies.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return proxies;
}

}  // namespace tolva::os
