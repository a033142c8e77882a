/*
 * Tries the standard handle first and falls back to the console of the parent process. A file or
 * pipe gets the bytes unchanged, in as many writes as it takes; a console gets UTF-16. Failures
 * end quietly, as the caller is told nothing.
 */
#include <windows.h>

#include "os/console.hpp"
#include "os/wide_text_win32.hpp"

namespace tolva::os {
namespace {

bool write_bytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

void write_to_console(std::string_view text, ConsoleStream stream) {
  // A handle a script redirected gets the UTF-8 bytes as they are.
  const HANDLE given = GetStdHandle(stream == ConsoleStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so its failure marks a file or pipe; a real console
  // goes on to the UTF-16 path below.
  if (given != nullptr && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN &&
      !GetConsoleMode(given, &mode)) {
    if (write_bytes(given, text)) return;
  }
  // A console takes UTF-16, whatever its code page.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
  // CONOUT$ names the attached console's screen even when the standard handles point elsewhere, so
  // both streams end up there.
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  if (const auto wide = utf8_to_wide(text)) {
    std::wstring_view rest(*wide);
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0) {
        break;
      }
      rest.remove_prefix(written);
    }
  }
  CloseHandle(console);
}

}  // namespace tolva::os
