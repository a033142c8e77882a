#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propkey.h>
#include <propsys.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>

#include "os/com_ref_win32.hpp"
#include "os/hresult_win32.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

// The longest path a shell link gives back, in UTF-16 units.
constexpr int kBufferUnits = 32768;


// Owns one PROPVARIANT: clearing it frees the string it may point to. Copying is deleted because
// two copies would free the same string.
class PropertyValue {
 public:
  PropertyValue() { PropVariantInit(&value_); }
  ~PropertyValue() { PropVariantClear(&value_); }
  PropertyValue(const PropertyValue&) = delete;
  PropertyValue& operator=(const PropertyValue&) = delete;
  PROPVARIANT* get() { return &value_; }

 private:
  PROPVARIANT value_;
};

std::unexpected<OsError> failure(HRESULT hr) { return std::unexpected(error_from_hresult(hr)); }

// The text up to the first zero; nullopt when the buffer holds none.
std::optional<std::string> from_buffer(const std::wstring& buffer) {
  const std::size_t end = buffer.find(L'\0');
  if (end == std::wstring::npos) return std::nullopt;
  // The lossy form lets a link with an unpaired surrogate still load, with U+FFFD in its place.
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), end));
}

const KNOWNFOLDERID& folder_id(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::UserProgramFiles:
      return FOLDERID_UserProgramFiles;
    case KnownFolder::Programs:
      return FOLDERID_Programs;
    case KnownFolder::LocalAppData:
      return FOLDERID_LocalAppData;
    case KnownFolder::Desktop:
      break;
  }
  return FOLDERID_Desktop;
}

}  // namespace

// COM is initialised per thread, so this serves only the thread that calls it. The result is
// dropped; a repeated call on the same thread just gives S_FALSE.
void initialize_com() { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

std::expected<std::string, OsError> known_folder(KnownFolder folder, bool create) {
  wchar_t* path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(folder_id(folder), create ? KF_FLAG_CREATE : 0, nullptr, &path);
  if (FAILED(hr)) {
    CoTaskMemFree(path);
    return failure(hr);
  }
  auto text = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(path)));
  CoTaskMemFree(path);
  if (!text) return failure(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  return *text;
}

std::expected<void, OsError> save_shortcut(const std::string& path, const Shortcut& shortcut) {
  const auto wide_path = utf8_to_wide(path);
  const auto target = utf8_to_wide(shortcut.target);
  const auto working_folder = utf8_to_wide(shortcut.working_folder);
  const auto icon_path = utf8_to_wide(shortcut.icon_path);
  const auto description = utf8_to_wide(shortcut.description);
  const auto app_id = utf8_to_wide(shortcut.app_user_model_id);
  // Checked before any COM call, so one invalid text fails the save without touching the file.
  if (!wide_path || !target || !working_folder || !icon_path || !description || !app_id) {
    return failure(E_INVALIDARG);
  }

  ComRef<IShellLinkW> link;
  ComRef<IPropertyStore> properties;
  ComRef<IPersistFile> file;
  // Each step runs only while all before it succeeded; the first failure is reported.
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
  if (SUCCEEDED(hr)) hr = link->SetPath(target->c_str());
  if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(working_folder->c_str());
  if (SUCCEEDED(hr)) hr = link->SetIconLocation(icon_path->c_str(), shortcut.icon_index);
  if (SUCCEEDED(hr)) hr = link->SetDescription(description->c_str());
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPropertyStore, properties.out());
  if (SUCCEEDED(hr)) {
    // The string must come from the COM allocator, since PropVariantClear frees it there;
    // SHStrDupW allocates that way. The value lives until the end of this block, past SetValue and
    // Commit.
    PropertyValue value;
    value.get()->vt = VT_LPWSTR;
    hr = SHStrDupW(app_id->c_str(), &value.get()->pwszVal);
    if (SUCCEEDED(hr)) hr = properties->SetValue(PKEY_AppUserModel_ID, *value.get());
    // Commit comes before Save, so that the id is part of the link when it is written.
    if (SUCCEEDED(hr)) hr = properties->Commit();
  }
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, file.out());
  if (SUCCEEDED(hr)) hr = file->Save(wide_path->c_str(), TRUE);
  if (FAILED(hr)) return failure(hr);
  return {};
}

std::expected<Shortcut, OsError> load_shortcut(const std::string& path) {
  const auto wide_path = utf8_to_wide(path);
  if (!wide_path) return failure(E_INVALIDARG);

  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
  ComRef<IPropertyStore> properties;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, file.out());
  if (SUCCEEDED(hr)) hr = file->Load(wide_path->c_str(), STGM_READ);
  if (FAILED(hr)) return failure(hr);

  Shortcut shortcut;
  std::wstring buffer(kBufferUnits, L'\0');
  // Each buffer must come back holding its terminating zero, or it was cut short.
  const auto take = [&](HRESULT result, std::string& out) {
    if (FAILED(result)) return result;
    auto text = from_buffer(buffer);
    if (!text) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    out = std::move(*text);
    std::fill(buffer.begin(), buffer.end(), L'\0');
    return S_OK;
  };
  // The target from the shortcut's item list, which keeps every name
  // exactly. What GetPath gives may come from the copy kept in the system's
  // narrow code page (Wine's does), where a user name in another script reads
  // as question marks and the shortcut no longer as this install's.
  PIDLIST_ABSOLUTE items = nullptr;
  if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr &&
      SHGetPathFromIDListEx(items, buffer.data(), kBufferUnits, GPFIDL_DEFAULT)) {
    hr = take(S_OK, shortcut.target);
  } else {
    std::fill(buffer.begin(), buffer.end(), L'\0');
    hr = take(link->GetPath(buffer.data(), kBufferUnits, nullptr, 0), shortcut.target);
  }
  CoTaskMemFree(items);
  if (SUCCEEDED(hr)) hr = take(link->GetWorkingDirectory(buffer.data(), kBufferUnits), shortcut.working_folder);
  if (SUCCEEDED(hr)) {
    hr = take(link->GetIconLocation(buffer.data(), kBufferUnits, &shortcut.icon_index), shortcut.icon_path);
  }
  if (SUCCEEDED(hr)) hr = take(link->GetDescription(buffer.data(), kBufferUnits), shortcut.description);
  if (FAILED(hr)) return failure(hr);
  if (FAILED(link->QueryInterface(IID_IPropertyStore, properties.out()))) return shortcut;

  // The id is an extra: a store that can't be read (Wine has none) leaves it
  // empty rather than hiding the target, which is what callers match on.
  PropertyValue value;
  hr = properties->GetValue(PKEY_AppUserModel_ID, value.get());
  if (SUCCEEDED(hr) && value.get()->vt == VT_LPWSTR && value.get()->pwszVal != nullptr) {
    shortcut.app_user_model_id =
        utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(value.get()->pwszVal)));
  }
  return shortcut;
}

// Windows has the real shell: there is no stand-in to point anywhere.
void set_shell_standin_root(const std::string&) {}
std::string shell_standin_root() { return {}; }

}  // namespace tolva::os
