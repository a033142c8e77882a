#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "os/filesystem.hpp"
#include "os/folder_access.hpp"
#include "os/handle_win32.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"
#include "os/text.hpp"
#include "os/wide_text_win32.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {

namespace {

// This process's user as a security identifier in text form ("S-1-5-21-…").
std::expected<std::wstring, OsError> own_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(last_error());
  Handle held(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    return std::unexpected(last_error());
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return std::unexpected(last_error());
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

constexpr std::wstring_view kSystemSid = L"S-1-5-18";
constexpr std::wstring_view kAdministratorsSid = L"S-1-5-32-544";
// Whoever creates a file inside: that is this user.
constexpr std::wstring_view kCreatorOwnerSid = L"S-1-3-0";

// Any right that lets its holder put, change or remove something there.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

}  // namespace

std::expected<bool, OsError> create_private_folder(const std::string& path) {
  // Each missing parent is made as privately as the folder: one that inherits
  // a second drive's "every signed-in user may modify" would let others swap
  // the folder below it.
  if (const std::string parent(parent_folder(path));
      parent.size() > root_length(parent) && path_kind(parent) == PathKind::Missing) {
    if (auto made = create_private_folder(parent); !made) return std::unexpected(made.error());
  }
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const auto user = own_user_sid();
  if (!user) return std::unexpected(user.error());
  // Protected: nothing is inherited from the folder above, which on a second
  // drive or at C:\ lets every signed-in user change what is created in it.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return std::unexpected(last_error());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryW(wide->c_str(), &attributes);
  const DWORD code = made ? ERROR_SUCCESS : GetLastError();
  LocalFree(descriptor);
  if (made) return true;
  if (code != ERROR_ALREADY_EXISTS) return std::unexpected(error_from_code(code));
  const DWORD kind = GetFileAttributesW(wide->c_str());
  if (kind == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
  if (!(kind & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  return false;
}

std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path) {
  const auto wide = utf8_to_utf16(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const std::wstring name(wide->begin(), wide->end());
  const auto user = own_user_sid();
  if (!user) return std::unexpected(user.error());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return std::unexpected(error_from_code(code));
  std::vector<std::string> writers;
  if (dacl == nullptr) {
    writers.emplace_back("S-1-1-0");  // no access list at all: everyone may do anything
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      if (!(allowed->Mask & kChangeRights)) continue;
      wchar_t* text = nullptr;
      if (!ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &text)) continue;
      const std::wstring sid(text);
      LocalFree(text);
      if (sid == *user || sid == kSystemSid || sid == kAdministratorsSid || sid == kCreatorOwnerSid) continue;
      writers.push_back(wide_to_utf8_lossy(sid));
    }
  }
  LocalFree(descriptor);
  return writers;
}

namespace {

constexpr std::wstring_view kTrustedInstallerSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  LocalFree(text);
  return result;
}

// Another user may rename or remove what the folder holds, rename the folder
// itself (not a root, which can't be), or change who may.
bool others_can_change(const std::string& folder, const std::wstring& user, bool is_root) {
  const auto wide = utf8_to_utf16(folder);
  if (!wide) return false;
  const std::wstring name(wide->begin(), wide->end());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const auto trusted = [&](const std::wstring& sid) {
    return sid == user || sid == kSystemSid || sid == kAdministratorsSid || sid == kTrustedInstallerSid ||
           sid == kCreatorOwnerSid;
  };
  ACCESS_MASK swap_rights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
  if (!is_root) swap_rights |= DELETE;
  // An owner may always rewrite the access list.
  bool changeable = owner != nullptr && !trusted(sid_text(owner));
  if (dacl == nullptr) changeable = true;
  for (DWORD i = 0; dacl != nullptr && !changeable && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Inherit-only entries are for what is created inside, not the folder.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (!(allowed->Mask & swap_rights)) continue;
    if (!trusted(sid_text(const_cast<DWORD*>(&allowed->SidStart)))) changeable = true;
  }
  LocalFree(descriptor);
  return changeable;
}

std::optional<std::string> first_changeable_parent(const std::string& path, const std::wstring& user) {
  if (!normalize_path(path).absolute) return std::nullopt;
  for (std::string folder(parent_folder(path)); !folder.empty(); folder = std::string(parent_folder(folder))) {
    if (others_can_change(folder, user, folder.size() == root_length(folder))) return folder;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parent_others_can_change(const std::string& path) {
  if (!normalize_path(path).absolute) return std::nullopt;
  const auto user = own_user_sid();
  if (!user) return std::nullopt;
  if (auto spelled = first_changeable_parent(path, *user)) return spelled;
  // The folders that junctions and links on the way lead to, from the folder
  // (or the nearest parent of it that exists).
  std::string existing = path;
  while (path_kind(existing) == PathKind::Missing && !parent_folder(existing).empty()) {
    existing = std::string(parent_folder(existing));
  }
  const auto resolved = final_path(existing);
  if (!resolved) return std::nullopt;
  if (existing != path && others_can_change(*resolved, *user, resolved->size() == root_length(*resolved))) {
    return *resolved;
  }
  return first_changeable_parent(*resolved, *user);
}

}  // namespace tolva::os
