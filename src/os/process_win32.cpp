#include <windows.h>
#include <restartmanager.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "os/handle_win32.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {
namespace {

HANDLE as_handle(std::uint64_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

DWORD wait_milliseconds(std::chrono::milliseconds limit) {
  // INFINITE is one above the longest finite wait.
  const auto longest = std::chrono::milliseconds(INFINITE - 1);
  // A limit of -5 ms becomes 0, a check without waiting, and 5,000,000,000 ms becomes
  // 4,294,967,294. Without the clamp the cast would wrap the second to 705,032,704.
  return static_cast<DWORD>(std::clamp(limit, std::chrono::milliseconds(0), longest).count());
}

// What CreateProcessW takes beside the command line: the handles to let
// through to the child (with handle inheritance on, Windows would otherwise
// hand it every inheritable handle of this process), and the process to start
// it under instead of this one.
class StartAttributes {
 public:
  StartAttributes(std::vector<HANDLE> handles, HANDLE parent) : handles_(std::move(handles)), parent_(parent) {
    const DWORD count = (handles_.empty() ? 0 : 1) + (parent_ == nullptr ? 0 : 1);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) {
      list_ = nullptr;
      return;
    }
    const bool handles_set =
        handles_.empty() || UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    const bool parent_set = parent_ == nullptr || UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS,
                                                                            &parent_, sizeof parent_, nullptr, nullptr);
    if (!handles_set || !parent_set) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~StartAttributes() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  StartAttributes(const StartAttributes&) = delete;
  StartAttributes& operator=(const StartAttributes&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // the attributes point into these until deleted
  HANDLE parent_;
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The process of the desktop's shell (Explorer), opened to start children
// under: they get its token, the signed-in user's without elevation.
class DesktopShell {
 public:
  DesktopShell() {
    DWORD id = 0;
    if (HWND shell = GetShellWindow(); shell != nullptr) GetWindowThreadProcessId(shell, &id);
    if (id != 0) process_ = Handle(OpenProcess(PROCESS_CREATE_PROCESS, FALSE, id));
    if (!process_) error_ = id == 0 ? error_from_code(ERROR_NOT_FOUND) : last_error();
  }
  HANDLE get() const { return process_.get(); }
  const OsError& error() const { return error_; }

 private:
  Handle process_;
  OsError error_;
};

const wchar_t* as_wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Windows starts no program, and takes no working folder, whose path is longer
// than the classic limit, whatever the form; an install below a deep profile
// puts its build's program there. Such a path is handed over in its short
// (8.3) form where the volume keeps one, and as it is otherwise.
constexpr std::size_t kLongestProcessPath = MAX_PATH - 12;

// The short form of an existing path, without the long-path prefix.
std::optional<std::u16string> short_form(const std::u16string& path) {
  const std::u16string long_form =
      path.starts_with(u"\\\\") ? u"\\\\?\\UNC\\" + path.substr(2) : u"\\\\?\\" + path;
  std::wstring shortened(long_form.size() + 1, L'\0');
  const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t*>(long_form.c_str()), shortened.data(),
                                         static_cast<DWORD>(shortened.size()));
  if (length == 0 || length >= shortened.size()) return std::nullopt;
  shortened.resize(length);
  return without_long_path_prefix(std::u16string(shortened.begin(), shortened.end()));
}

std::u16string startable_path(std::u16string path) {
  if (path.size() <= kLongestProcessPath) return path;
  const auto shortened = short_form(path);
  return shortened && shortened->size() <= kLongestProcessPath ? *shortened : path;
}

// A started child: its id, and its process handle for those who wait.
struct StartedChild {
  Handle process;
  DWORD id = 0;
};

std::expected<StartedChild, OsError> create_process(const ChildProgram& child) {
  auto program = utf8_to_utf16(child.program);
  if (!program) return std::unexpected(invalid_name_error());
  *program = startable_path(std::move(*program));
  std::u16string command_line = build_command_line(*program, child.arguments);
  if (!child.verbatim_tail.empty()) {
    command_line.push_back(u' ');
    command_line.append(child.verbatim_tail);
  }
  std::optional<std::u16string> folder;
  if (!child.working_folder.empty()) {
    folder = utf8_to_utf16(child.working_folder);
    if (!folder) return std::unexpected(invalid_name_error());
    *folder = startable_path(std::move(*folder));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  std::vector<HANDLE> handed;
  for (const auto& handle : {child.inherited_wait_handle, child.inherited_lock_handle}) {
    if (handle) handed.push_back(as_handle(*handle));
  }
  // A child under another parent inherits from that parent, not from here.
  if (child.under_desktop_shell && !handed.empty()) return std::unexpected(error_from_code(ERROR_INVALID_PARAMETER));
  std::optional<DesktopShell> shell;
  if (child.under_desktop_shell) {
    shell.emplace();
    if (shell->get() == nullptr) return std::unexpected(shell->error());
  }
  std::optional<StartAttributes> attributes;
  const bool inherits = !handed.empty();
  if (inherits || shell) {
    attributes.emplace(std::move(handed), shell ? shell->get() : nullptr);
    if (attributes->get() == nullptr) return std::unexpected(last_error());
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes->get();
  }
  PROCESS_INFORMATION info{};
  // The application name stays NULL so that Windows takes the program from
  // the command line, as a child expects to find it there.
  if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(command_line.data()), nullptr, nullptr,
                      inherits ? TRUE : FALSE, attributes ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                      folder ? as_wide(*folder) : nullptr, &startup.StartupInfo, &info)) {
    return std::unexpected(last_error());
  }
  const Handle thread(info.hThread);
  return StartedChild{Handle(info.hProcess), info.dwProcessId};
}

}  // namespace

std::size_t longest_startable_path() { return kLongestProcessPath; }

std::optional<std::string> short_path_name(const std::string& path) {
  const auto wide = utf8_to_utf16(path);
  if (!wide) return std::nullopt;
  const auto shortened = short_form(*wide);
  if (!shortened) return std::nullopt;
  return utf16_to_utf8(*shortened);
}

namespace {

// The Restart Manager is not among the libraries Windows always loads from
// its own folder: looked up there, and only there, when first needed.
struct RestartManager {
  decltype(&RmStartSession) start = nullptr;
  decltype(&RmRegisterResources) add = nullptr;
  decltype(&RmGetList) list = nullptr;
  decltype(&RmEndSession) end = nullptr;
  bool loaded() const { return start && add && list && end; }
};

const RestartManager& restart_manager() {
  static const RestartManager api = [] {
    RestartManager found;
    if (HMODULE library = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      const auto get = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            reinterpret_cast<void*>(GetProcAddress(library, name)));
      };
      get(found.start, "RmStartSession");
      get(found.add, "RmRegisterResources");
      get(found.list, "RmGetList");
      get(found.end, "RmEndSession");
    }
    return found;
  }();
  return api;
}

// The volume and file index, which every spelling of one file shares.
std::optional<std::tuple<DWORD, DWORD, DWORD>> file_identity(const wchar_t* path) {
  const Handle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return std::tuple{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The process is the one the Restart Manager named (not another that got its
// id since) and runs the file.
bool runs_file(const RM_UNIQUE_PROCESS& named, const std::tuple<DWORD, DWORD, DWORD>& file) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, named.dwProcessId));
  if (!process) return false;
  FILETIME created{}, ended{}, kernel{}, user{};
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  const bool same_process = GetProcessTimes(process.get(), &created, &ended, &kernel, &user) &&
                            CompareFileTime(&created, &named.ProcessStartTime) == 0;
  if (!same_process || !QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) return false;
  image.resize(length);
  return file_identity(image.c_str()) == file;
}

}  // namespace

std::optional<bool> program_runs_from(const std::string& file) {
  const RestartManager& rm = restart_manager();
  const auto wide = utf8_to_utf16(file);
  if (!rm.loaded() || !wide) return std::nullopt;
  const std::wstring path(wide->begin(), wide->end());
  const auto identity = file_identity(path.c_str());
  if (!identity) return std::nullopt;
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (rm.start(&session, 0, key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<bool> runs;
  LPCWSTR files[] = {path.c_str()};
  if (rm.add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    std::vector<RM_PROCESS_INFO> holders(4);
    // The list may grow between asking its length and reading it.
    for (int attempt = 0; attempt < 3; ++attempt) {
      UINT needed = 0;
      UINT count = static_cast<UINT>(holders.size());
      DWORD reasons = 0;
      const DWORD listed = rm.list(session, &needed, &count, holders.data(), &reasons);
      if (listed == ERROR_MORE_DATA) {
        holders.resize(needed + 4);
        continue;
      }
      // Nobody named though the file is held: the system can't say (Wine's
      // Restart Manager names no one, ever).
      if (listed != ERROR_SUCCESS || count == 0) break;
      runs = std::any_of(holders.begin(), holders.begin() + count,
                         [&](const RM_PROCESS_INFO& holder) { return runs_file(holder.Process, *identity); });
      break;
    }
  }
  rm.end(session);
  return runs;
}

bool desktop_shell_running() { return GetShellWindow() != nullptr; }

// Ignores main's arguments and splits the wide command line instead, because narrow arguments are
// in a code page that may not hold every character.
SplitCommandLine own_command_line(int, char**) {
  const wchar_t* line = GetCommandLineW();
  const std::u16string_view text = line ? std::u16string_view(reinterpret_cast<const char16_t*>(line)) : u"";
  SplitCommandLine split = split_command_line(text);
  // An empty command line names no program, so the path of the running executable stands in; if
  // that can't be read, the split result is left as it was.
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
  if (!text) return std::unexpected(invalid_name_error());
  return *text;
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::expected<std::uint32_t, OsError> start_process(const ChildProgram& child) {
  auto started = create_process(child);
  if (!started) return std::unexpected(started.error());
  return started->id;
}

std::expected<std::uint32_t, OsError> run_process(const ChildProgram& child) {
  auto started = create_process(child);
  if (!started) return std::unexpected(started.error());
  DWORD exit_code = 0;
  if (WaitForSingleObject(started->process.get(), INFINITE) == WAIT_FAILED) return std::unexpected(last_error());
  if (!GetExitCodeProcess(started->process.get(), &exit_code)) return std::unexpected(last_error());
  return exit_code;
}

std::expected<std::optional<std::uint32_t>, OsError> run_process_until(const ChildProgram& child,
                                                                       std::chrono::milliseconds limit,
                                                                       const std::atomic<bool>& stop) {
  auto started = create_process(child);
  if (!started) return std::unexpected(started.error());
  constexpr DWORD kSliceMs = 100;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const DWORD waited = WaitForSingleObject(started->process.get(), kSliceMs);
    if (waited == WAIT_FAILED) return std::unexpected(last_error());
    if (waited == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      if (!GetExitCodeProcess(started->process.get(), &exit_code)) return std::unexpected(last_error());
      return std::optional<std::uint32_t>(exit_code);
    }
    if (stop.load() || std::chrono::steady_clock::now() >= deadline) return std::optional<std::uint32_t>();
  }
}

std::expected<std::uint64_t, OsError> own_process_wait_handle() {
  // Made once and shared by every caller, a failure included, and left open for the life of the
  // process. A real duplicate is needed because the pseudo-handle from GetCurrentProcess would
  // mean the child itself once the child used it.
  static const std::expected<std::uint64_t, OsError> handle = []() -> std::expected<std::uint64_t, OsError> {
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &duplicate,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
      return std::unexpected(last_error());
    }
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(duplicate));
  }();
  return handle;
}

bool wait_for_process_handle(std::uint64_t handle, std::uint32_t process_id, std::chrono::milliseconds limit) {
  // Pseudo-handles (all bits high) and handles wider than Windows hands out
  // are no inherited handle; waiting for itself would only stall the caller.
  if (handle == 0 || handle > 0xFFFFFFFFu || process_id == 0 || process_id == GetCurrentProcessId()) return false;
  // GetProcessId fails on anything but a process handle with the right to ask.
  if (GetProcessId(as_handle(handle)) != process_id) return false;
  // The result of the wait is dropped: true means the handle did belong to that process, not that
  // the process has ended. The handle stays open.
  WaitForSingleObject(as_handle(handle), wait_milliseconds(limit));
  return true;
}

void wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds limit) {
  const Handle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
  if (process) WaitForSingleObject(process.get(), wait_milliseconds(limit));
}

bool enter_background_priority() {
  // Background mode lowers the disk's and memory's priority with the CPU's;
  // where it is refused, the idle class is the CPU's part of it.
  if (SetPriorityClass(GetCurrentProcess(), PROCESS_MODE_BACKGROUND_BEGIN)) return true;
  return SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS) != 0;
}

bool at_background_priority() {
  // Background mode sets each thread's priority to its own mode value.
  const int thread = GetThreadPriority(GetCurrentThread());
  return GetPriorityClass(GetCurrentProcess()) == IDLE_PRIORITY_CLASS || thread == THREAD_MODE_BACKGROUND_BEGIN ||
         thread == THREAD_PRIORITY_IDLE;
}

}  // namespace tolva::os
