/*
 * Turns Win32 codes into errors with the system's own wording; the named errors pass fixed codes
 * through the same conversion. last_error must come before any other call that could replace the
 * thread's last error.
 */
#include <windows.h>

#include "os/error.hpp"
#include "os/text.hpp"

namespace tolva::os {

OsError error_from_code(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the buffer, hence LocalFree below. IGNORE_INSERTS leaves placeholders such
  // as %1 in the text, as there are no arguments to fill them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) {
    message = utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    LocalFree(buffer);
    // System messages end in a line break, which would split the line when OsError::text adds the
    // code.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
      message.pop_back();
    }
  } else {
    message = "Unknown error";
  }
  return OsError{code, std::move(message)};
}

OsError last_error() { return error_from_code(GetLastError()); }

OsError invalid_name_error() { return error_from_code(ERROR_INVALID_NAME); }

OsError no_room_error() { return error_from_code(ERROR_DISK_FULL); }

bool is_no_room(const OsError& error) {
  // ERROR_DISK_QUOTA_EXCEEDED (1295): a quota is a full disk for this user.
  return error.code == ERROR_DISK_FULL || error.code == ERROR_HANDLE_DISK_FULL || error.code == 1295;
}

}  // namespace tolva::os
