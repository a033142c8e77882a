#include <windows.h>

#include <algorithm>

#include "os/process.hpp"
#include "os/text.hpp"

namespace tolva::os {
namespace {

OsError invalid_name() { return error_from_code(ERROR_INVALID_NAME); }

const wchar_t* as_wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The child's process and thread handles; the caller closes them.
std::expected<PROCESS_INFORMATION, OsError> create_process(const ChildProgram& child) {
  const auto program = utf8_to_utf16(child.program);
  if (!program) return std::unexpected(invalid_name());
  std::u16string command_line = build_command_line(*program, child.arguments);
  if (!child.verbatim_tail.empty()) {
    command_line.push_back(u' ');
    command_line.append(child.verbatim_tail);
  }
  std::optional<std::u16string> folder;
  if (!child.working_folder.empty()) {
    folder = utf8_to_utf16(child.working_folder);
    if (!folder) return std::unexpected(invalid_name());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The application name stays NULL so that Windows takes the program from
  // the command line, as a child expects to find it there.
  if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(command_line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                      folder ? as_wide(*folder) : nullptr, &startup, &info)) {
    return std::unexpected(last_error());
  }
  return info;
}

}  // namespace

SplitCommandLine own_command_line(int, char**) {
  const wchar_t* line = GetCommandLineW();
  const std::u16string_view text = line ? std::u16string_view(reinterpret_cast<const char16_t*>(line)) : u"";
  SplitCommandLine split = split_command_line(text);
  if (text.empty()) {
    if (auto path = own_executable_path()) split.program = utf8_to_utf16(*path).value_or(u"");
  }
  return split;
}

std::expected<std::string, OsError> own_executable_path() {
  std::u16string path(MAX_PATH, u'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(last_error());
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // A full buffer means the path was cut short.
    path.resize(path.size() * 2);
  }
  auto text = utf16_to_utf8(path);
  if (!text) return std::unexpected(invalid_name());
  return *text;
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::expected<std::uint32_t, OsError> start_process(const ChildProgram& child) {
  auto info = create_process(child);
  if (!info) return std::unexpected(info.error());
  CloseHandle(info->hThread);
  CloseHandle(info->hProcess);
  return info->dwProcessId;
}

std::expected<std::uint32_t, OsError> run_process(const ChildProgram& child) {
  auto info = create_process(child);
  if (!info) return std::unexpected(info.error());
  CloseHandle(info->hThread);
  std::expected<std::uint32_t, OsError> result;
  DWORD exit_code = 0;
  if (WaitForSingleObject(info->hProcess, INFINITE) == WAIT_FAILED) {
    result = std::unexpected(last_error());
  } else if (!GetExitCodeProcess(info->hProcess, &exit_code)) {
    result = std::unexpected(last_error());
  } else {
    result = exit_code;
  }
  CloseHandle(info->hProcess);
  return result;
}

std::expected<std::optional<std::uint32_t>, OsError> run_process_until(const ChildProgram& child,
                                                                       std::chrono::milliseconds limit,
                                                                       const std::atomic<bool>& stop) {
  auto info = create_process(child);
  if (!info) return std::unexpected(info.error());
  CloseHandle(info->hThread);
  constexpr DWORD kSliceMs = 100;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::expected<std::optional<std::uint32_t>, OsError> result = std::optional<std::uint32_t>();
  while (true) {
    const DWORD waited = WaitForSingleObject(info->hProcess, kSliceMs);
    if (waited == WAIT_FAILED) {
      result = std::unexpected(last_error());
      break;
    }
    if (waited == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      if (!GetExitCodeProcess(info->hProcess, &exit_code)) {
        result = std::unexpected(last_error());
      } else {
        result = std::optional<std::uint32_t>(exit_code);
      }
      break;
    }
    if (stop.load() || std::chrono::steady_clock::now() >= deadline) break;
  }
  CloseHandle(info->hProcess);
  return result;
}

void wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds limit) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (process == nullptr) return;
  // INFINITE is one above the longest finite wait.
  const auto longest = std::chrono::milliseconds(INFINITE - 1);
  const auto wait = std::clamp(limit, std::chrono::milliseconds(0), longest);
  WaitForSingleObject(process, static_cast<DWORD>(wait.count()));
  CloseHandle(process);
}

}  // namespace tolva::os
