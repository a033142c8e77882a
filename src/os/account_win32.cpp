/*
 * Compares two SIDs: that of the user in this process's token and that of the user Windows reports
 * for its session. Each side is gathered by its own helper into an owned byte buffer, or is
 * nullopt when a step fails. The SIDs decide, not the names, so equally named accounts of two
 * domains stay distinct. The process account's name is looked up only after the SIDs have
 * differed.
 */
#include <windows.h>
#include <sddl.h>
#include <wtsapi32.h>

#include <cstddef>
#include <vector>

#include "os/account.hpp"
#include "os/environment.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

using SidBytes = std::vector<std::byte>;

PSID as_sid(SidBytes& sid) { return reinterpret_cast<PSID>(sid.data()); }

// GetLengthSid reads the length from the SID itself, which must therefore be valid. The copy frees
// callers from the source's lifetime: a token buffer, or memory due for LocalFree.
SidBytes copy_sid(PSID sid) {
  SidBytes copy(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(copy.size()), as_sid(copy), sid);
  return copy;
}

std::optional<SidBytes> own_user() {
#ifdef TOLVA_TEST_SEAMS
  // A test names the account Setup runs as ("S-1-5-18"): under Wine every
  // program runs as the one user.
  if (const auto pretend = environment_variable("TOLVA_TEST_OWN_ACCOUNT")) {
    const auto sid_text = utf8_to_wide(*pretend);
    PSID sid = nullptr;
    if (!sid_text || !ConvertStringSidToSidW(sid_text->c_str(), &sid)) return std::nullopt;
    SidBytes copy = copy_sid(sid);
    LocalFree(sid);
    return copy;
  }
#endif
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  // This call is expected to fail and only fills in size. The SID lies behind the TOKEN_USER in
  // the same buffer, so sizeof(TOKEN_USER) would be too small.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::byte> user(size);
  const BOOL read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  if (!read) return std::nullopt;
  return copy_sid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

// Empty text stands for a failed query as well as for an empty value; session_user treats both
// alike.
std::wstring session_text(WTS_INFO_CLASS what) {
  LPWSTR text = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text, &bytes)) return {};
  std::wstring value = text != nullptr ? text : L"";
  WTSFreeMemory(text);
  return value;
}

struct SessionUser {
  SidBytes sid;
  std::wstring name;
};

std::optional<SidBytes> sid_of(const std::wstring& account) {
  DWORD sid_size = SECURITY_MAX_SID_SIZE;
  SidBytes sid(sid_size);
  std::wstring domain(256, L'\0');
  DWORD domain_size = static_cast<DWORD>(domain.size());
  SID_NAME_USE use;
  if (!LookupAccountNameW(nullptr, account.c_str(), as_sid(sid), &sid_size, domain.data(), &domain_size, &use)) {
    return std::nullopt;
  }
  sid.resize(sid_size);
  return sid;
}

// The user signed in to this process's session, as Windows' session manager
// knows it; a session without one (a service's) has none.
std::optional<SessionUser> session_user() {
#ifdef TOLVA_TEST_SEAMS
  // A test names another signed-in user ("S-1-5-… Name"): under Wine there is
  // only one account.
  if (const auto pretend = environment_variable("TOLVA_TEST_SESSION_ACCOUNT")) {
    // "S-1-5-18 Test User" splits at the first space into the SID and "Test User"; with no space,
    // substr(0, npos) takes everything as the SID and the name stays empty.
    const std::size_t space = pretend->find(' ');
    const auto sid_text = utf8_to_wide(pretend->substr(0, space));
    const auto name = utf8_to_wide(space == std::string::npos ? "" : pretend->substr(space + 1));
    PSID sid = nullptr;
    if (!sid_text || !name || !ConvertStringSidToSidW(sid_text->c_str(), &sid)) return std::nullopt;
    SessionUser user{copy_sid(sid), *name};
    LocalFree(sid);
    return user;
  }
#endif
  const std::wstring name = session_text(WTSUserName);
  if (name.empty()) return std::nullopt;
  const std::wstring domain = session_text(WTSDomainName);
  // Qualified with its domain when there is one, since a bare name could resolve to another
  // account of the same name.
  auto sid = sid_of(domain.empty() ? name : domain + L"\\" + name);
  if (!sid) return std::nullopt;
  return SessionUser{std::move(*sid), name};
}

// The account's name as people know it; its SID's text when it has none.
std::string account_name(SidBytes& sid) {
  std::wstring name(256, L'\0');
  std::wstring domain(256, L'\0');
  DWORD name_size = static_cast<DWORD>(name.size());
  DWORD domain_size = static_cast<DWORD>(domain.size());
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, as_sid(sid), name.data(), &name_size, domain.data(), &domain_size, &use)) {
    // On success name_size is the length without the terminator, so the 256-character buffer
    // shrinks to the name alone.
    name.resize(name_size);
    if (auto text = wide_to_utf8(name)) return *text;
  }
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(as_sid(sid), &text)) return "another account";
  std::string value = wide_to_utf8(text).value_or("another account");
  LocalFree(text);
  return value;
}

}  // namespace

std::optional<OtherAccount> other_account_than_desktop() {
  auto own = own_user();
  auto session = session_user();
  if (!own || !session || EqualSid(as_sid(*own), as_sid(session->sid))) return std::nullopt;
  return OtherAccount{account_name(*own), wide_to_utf8(session->name).value_or(std::string())};
}

bool running_as_system_account() {
  auto own = own_user();
  return own && IsWellKnownSid(as_sid(*own), WinLocalSystemSid);
}

}  // namespace tolva::os
