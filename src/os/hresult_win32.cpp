/*
 * Turns an HRESULT into an OsError by asking Windows for its text under the full code, then under
 * the Win32 code inside it, and last through error_from_code.
 */
#include "os/hresult_win32.hpp"

#include <windows.h>

#include <optional>

#include "os/text.hpp"

namespace tolva::os {
namespace {

std::optional<std::string> system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the text and writes its address into buffer, so LocalFree has to release it
  // once copied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return std::nullopt;
  std::string message = utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
  LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

OsError error_from_hresult(long hresult) {
  const auto code = static_cast<DWORD>(hresult);
  if (auto message = system_message(code)) return OsError{code, std::move(*message)};
  if (HRESULT_FACILITY(hresult) == FACILITY_WIN32) {
    // 0x80070005 is looked up again as 5, yet the error keeps 0x80070005.
    if (auto message = system_message(HRESULT_CODE(hresult))) return OsError{code, std::move(*message)};
  }
  return OsError{code, error_from_code(code).message};
}

}  // namespace tolva::os
