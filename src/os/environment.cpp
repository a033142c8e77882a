/*
 * Reads, sets and removes environment variables of this process, taking and giving UTF-8. On
 * Windows it goes through the wide Win32 calls and converts on the way; elsewhere it uses getenv,
 * setenv and unsetenv directly. Values are returned as copies, so they stay valid when the
 * environment changes later.
 */
#include "os/environment.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>

#include "os/text.hpp"
#else
#include <cstdlib>
#endif

namespace tolva::os {

#ifdef _WIN32
std::optional<std::string> environment_variable(std::string_view name) {
  const auto wide_name = utf8_to_utf16(name);
  if (!wide_name) return std::nullopt;
  const auto* w = reinterpret_cast<const wchar_t*>(wide_name->c_str());
  // Called without a buffer, this returns the size needed, terminating null included: 4 for "abc".
  const DWORD needed = GetEnvironmentVariableW(w, nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::u16string value(needed, u'\0');
  const DWORD length = GetEnvironmentVariableW(w, reinterpret_cast<wchar_t*>(value.data()), needed);
  // On success the length leaves out the null, so "abc" gives 3 against a needed 4. A result of
  // needed or more means the variable grew between the two calls and the buffer wasn't filled.
  if (length == 0 || length >= needed) return std::nullopt;
  value.resize(length);
  return utf16_to_utf8_lossy(value);
}

void set_environment_variable(std::string_view name, const std::optional<std::string>& value) {
  const auto wide_name = utf8_to_utf16(name);
  const auto wide_value = value ? utf8_to_utf16(*value) : std::nullopt;
  if (!wide_name) return;
  const auto* w = reinterpret_cast<const wchar_t*>(wide_name->c_str());
  // A null value pointer makes Windows delete the variable.
  SetEnvironmentVariableW(w, wide_value ? reinterpret_cast<const wchar_t*>(wide_value->c_str()) : nullptr);
  // The C runtime keeps its own copy, which getenv reads; a removal must
  // reach it too.
  if (!wide_value) _wputenv((std::wstring(w) + L"=").c_str());
}
#else
std::optional<std::string> environment_variable(std::string_view name) {
  // A string_view need not end in a null, which getenv requires, hence the temporary string.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_environment_variable(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  if (value) {
    // The 1 lets setenv replace a value that is already there.
    setenv(key.c_str(), value->c_str(), 1);
  } else {
    unsetenv(key.c_str());
  }
}
#endif

}  // namespace tolva::os
