/*
 * Reads and writes registry values under the current user's or the local machine's hive, taking
 * UTF-8 text and handing Win32 UTF-16. A key starts in create or open, which put the handle into a
 * RegistryKey; that object owns it, passes it on by move and closes it. The setters, getters and
 * delete_value work on that handle, so it has to be open when they run. Text that is not valid
 * UTF-8 is turned away before the registry is touched, and failures come back as an OsError.
 */
#include <windows.h>

#include "os/hresult_win32.hpp"
#include "os/registry.hpp"
#include "os/text.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

constexpr REGSAM kReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE

OsError status_error(LSTATUS status) { return error_from_code(static_cast<std::uint32_t>(status)); }

HKEY as_key(void* key) { return static_cast<HKEY>(key); }

// Any hive other than LocalMachine means the current user's. Both roots are predefined handles and
// never end up in key_.
HKEY root_of(RegistryHive hive) { return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

// Opens the key if it exists already, and otherwise makes it along with any missing parents;
// success does not tell which happened. The key is kept across restarts (REG_OPTION_NON_VOLATILE)
// and opened for both reading and writing.
std::expected<RegistryKey, OsError> RegistryKey::create(const std::string& subkey, RegistryHive hive) {
  const auto wide = utf8_to_wide(subkey);
  if (!wide) return std::unexpected(invalid_name_error());
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(root_of(hive), wide->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        kReadWrite, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  RegistryKey result;
  result.key_ = key;
  // The move into the returned value empties result, so its destructor finds null and leaves the
  // handle open for the caller.
  return result;
}

// Unlike create, a missing key is an error here (ERROR_FILE_NOT_FOUND). With writable false the
// handle has KEY_READ only, so the setters and delete_value fail on it.
std::expected<RegistryKey, OsError> RegistryKey::open(const std::string& subkey, bool writable, RegistryHive hive) {
  const auto wide = utf8_to_wide(subkey);
  if (!wide) return std::unexpected(invalid_name_error());
  HKEY key = nullptr;
  const LSTATUS status =
      RegOpenKeyExW(root_of(hive), wide->c_str(), 0, writable ? kReadWrite : KEY_READ, &key);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  RegistryKey result;
  result.key_ = key;
  return result;
}

RegistryKey::~RegistryKey() { close(); }

// The source must give up the handle, or both destructors would close it.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    close();
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

void RegistryKey::close() {
  if (key_ != nullptr) RegCloseKey(as_key(key_));
  // Null makes a second close, or the destructor after it, do nothing.
  key_ = nullptr;
}

std::expected<void, OsError> RegistryKey::set_string(const std::string& name, const std::string& value) {
  const auto wide_name = utf8_to_wide(name);
  const auto wide_value = utf8_to_wide(value);
  if (!wide_name || !wide_value) return std::unexpected(invalid_name_error());
  // The size is in bytes and includes the terminating zero: "abc" is 3 units plus one, times 2, so
  // 8 bytes.
  const DWORD bytes = static_cast<DWORD>((wide_value->size() + 1) * sizeof(wchar_t));
  const LSTATUS status = RegSetValueExW(as_key(key_), wide_name->c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(wide_value->c_str()), bytes);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

std::expected<void, OsError> RegistryKey::set_dword(const std::string& name, std::uint32_t value) {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  const DWORD data = value;
  const LSTATUS status = RegSetValueExW(as_key(key_), wide_name->c_str(), 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&data), sizeof data);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

std::expected<void, OsError> RegistryKey::set_qword(const std::string& name, std::uint64_t value) {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  const std::uint64_t data = value;
  const LSTATUS status = RegSetValueExW(as_key(key_), wide_name->c_str(), 0, REG_QWORD,
                                        reinterpret_cast<const BYTE*>(&data), sizeof data);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

// The bytes are stored as they are, zeros included, with no terminator added.
std::expected<void, OsError> RegistryKey::set_binary(const std::string& name, std::string_view bytes) {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  const LSTATUS status = RegSetValueExW(as_key(key_), wide_name->c_str(), 0, REG_BINARY,
                                        reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

// Asks for the size first, then reads into a buffer made for it, and repeats with the newly
// reported size while the value outgrows it. A REG_EXPAND_SZ text comes back with its %NAME% parts
// unexpanded.
std::expected<std::string, OsError> RegistryKey::get_string(const std::string& name) const {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  std::u16string data;
  DWORD type = 0;
  DWORD bytes = 0;
  LSTATUS status = RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, nullptr, &bytes);
  // The value may grow between the calls; ERROR_MORE_DATA asks again.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
    // The extra unit covers an odd byte count: 7 bytes give 3 + 1 units, an 8-byte buffer, where 3
    // units would stay too small on every round.
    data.assign(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD buffer_bytes = static_cast<DWORD>(data.size() * sizeof(char16_t));
    status = RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                              &buffer_bytes);
    if (status == ERROR_SUCCESS) {
      // The value may have been replaced by one of another type since the size was asked for.
      if (type != REG_SZ && type != REG_EXPAND_SZ) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
      // The stored data need not end with a zero, or may hold several: the
      // text ends at the first zero or at the end of the data.
      data.resize(buffer_bytes / sizeof(char16_t));
      const std::size_t end = data.find(u'\0');
      if (end != std::u16string::npos) data.resize(end);
      return utf16_to_utf8_lossy(data);
    }
    bytes = buffer_bytes;
  }
  return std::unexpected(status_error(status));
}

std::expected<std::uint32_t, OsError> RegistryKey::get_dword(const std::string& name) const {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof data;
  const LSTATUS status =
      RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  // Data longer than 4 bytes is no valid REG_DWORD, so a 10-byte string is reported as the wrong
  // type, not as a short buffer.
  if (status == ERROR_MORE_DATA) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  // Shorter data fits the buffer and succeeds, so both are checked: a 4-byte REG_BINARY fails on
  // the type, a 2-byte REG_DWORD on the size.
  if (type != REG_DWORD || bytes != sizeof data) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
  return data;
}

// Works as get_dword does, with 8 bytes; a REG_DWORD is not widened but fails as the wrong type.
std::expected<std::uint64_t, OsError> RegistryKey::get_qword(const std::string& name) const {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  DWORD type = 0;
  std::uint64_t data = 0;
  DWORD bytes = sizeof data;
  const LSTATUS status =
      RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  if (status == ERROR_MORE_DATA) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  if (type != REG_QWORD || bytes != sizeof data) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
  return data;
}

std::expected<std::string, OsError> RegistryKey::get_binary(const std::string& name) const {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  DWORD type = 0;
  DWORD bytes = 0;
  LSTATUS status = RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, nullptr, &bytes);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  if (type != REG_BINARY) return std::unexpected(status_error(ERROR_DATATYPE_MISMATCH));
  std::string data(bytes, '\0');
  status = RegQueryValueExW(as_key(key_), wide_name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                            &bytes);
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  // The second call may have read fewer bytes than the first reported.
  data.resize(bytes);
  return data;
}

// A value that is not there is an error (ERROR_FILE_NOT_FOUND), so a caller that only wants it
// gone has to accept that code.
std::expected<void, OsError> RegistryKey::delete_value(const std::string& name) {
  const auto wide_name = utf8_to_wide(name);
  if (!wide_name) return std::unexpected(invalid_name_error());
  const LSTATUS status = RegDeleteValueW(as_key(key_), wide_name->c_str());
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

std::expected<void, OsError> delete_registry_tree(const std::string& subkey, RegistryHive hive) {
  const auto wide = utf8_to_wide(subkey);
  if (!wide) return std::unexpected(invalid_name_error());
  // An empty name would empty the hive itself.
  if (wide->empty()) return std::unexpected(status_error(ERROR_INVALID_PARAMETER));
  // The subkey itself goes too, with its values and everything below it.
  const LSTATUS status = RegDeleteTreeW(root_of(hive), wide->c_str());
  if (status != ERROR_SUCCESS) return std::unexpected(status_error(status));
  return {};
}

// Expects a Win32 status as the code, as status_error makes it, and looks up the text in HRESULT
// form: status 5 becomes 0x80070005.
std::string registry_message(const OsError& error) {
  return error_from_hresult(HRESULT_FROM_WIN32(error.code)).message;
}

}  // namespace tolva::os
