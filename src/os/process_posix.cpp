#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "os/process.hpp"
#include "os/text.hpp"

extern char** environ;

namespace tolva::os {
namespace {

// Arguments are bytes here; what is not UTF-8 becomes U+FFFD, as Windows
// arguments that are not valid Unicode would read after conversion.
Argument to_argument(std::string_view text) {
  Argument out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8(text);
    const char32_t cp = decoded ? decoded->code_point : 0xFFFD;
    // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits 0x3D give
    // 0xD83D and lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    text.remove_prefix(decoded ? decoded->length : 1);
  }
  return out;
}

// Owns the action list, so each early return in spawn releases it; copying is barred because two
// owners would destroy the same list.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::expected<pid_t, OsError> spawn(const ChildProgram& child) {
  std::vector<std::string> texts;
  texts.push_back(child.program);
  for (const Argument& argument : child.arguments) texts.push_back(utf16_to_utf8_lossy(argument));
  // No shell splits it here: the tail reaches the child as one argument.
  if (!child.verbatim_tail.empty()) texts.push_back(utf16_to_utf8_lossy(child.verbatim_tail));
  std::vector<char*> argv;
  // Pointers are taken only once texts is complete, since a later push_back could move the strings
  // and leave argv dangling.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (!child.working_folder.empty()) {
    const int error = posix_spawn_file_actions_addchdir_np(actions.get(), child.working_folder.c_str());
    if (error != 0) return std::unexpected(error_from_code(static_cast<std::uint32_t>(error)));
  }
  for (const auto& handle : {child.inherited_wait_handle, child.inherited_lock_handle}) {
    if (!handle) continue;
    // Duplicating a descriptor onto itself clears close-on-exec in this child
    // alone.
    const int fd = static_cast<int>(*handle);
    const int error = posix_spawn_file_actions_adddup2(actions.get(), fd, fd);
    if (error != 0) return std::unexpected(error_from_code(static_cast<std::uint32_t>(error)));
  }
  pid_t pid = 0;
  // posix_spawn, unlike posix_spawnp, doesn't search PATH, so program has to be a path.
  const int error = posix_spawn(&pid, child.program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (error != 0) return std::unexpected(error_from_code(static_cast<std::uint32_t>(error)));
  return pid;
}

// Blocks until the child ends and returns the raw status, which run_process decodes with
// WIFSIGNALED and WEXITSTATUS; a signal that interrupts the wait just restarts it.
std::expected<int, OsError> wait_for_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return status;
}

}  // namespace

SplitCommandLine own_command_line(int argc, char** argv) {
  SplitCommandLine split;
  if (argc > 0 && argv[0] != nullptr) split.program = to_argument(argv[0]);
  for (int i = 1; i < argc; ++i) split.arguments.push_back(to_argument(argv[i]));
  return split;
}

std::expected<std::string, OsError> own_executable_path() {
  std::string path(256, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::unexpected(last_error());
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // buffer may be cut short: 256 bytes in a 256-byte buffer leads to another try with 512.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool desktop_shell_running() { return false; }

std::optional<bool> program_runs_from(const std::string& file) {
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return std::nullopt;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return std::nullopt;
  bool runs = false;
  while (const dirent* entry = ::readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    struct stat program {};
    // The program the link names; other users' processes can't be looked
    // at, and none of them runs from this user's install.
    const std::string exe = std::string("/proc/") + entry->d_name + "/exe";
    if (::stat(exe.c_str(), &program) == 0 && program.st_dev == wanted.st_dev && program.st_ino == wanted.st_ino) {
      runs = true;
      break;
    }
  }
  ::closedir(processes);
  return runs;
}

std::size_t longest_startable_path() { return PATH_MAX - 1; }

std::optional<std::string> short_path_name(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return path;
}

std::expected<std::uint32_t, OsError> start_process(const ChildProgram& child) {
  auto pid = spawn(child);
  if (!pid) return std::unexpected(pid.error());
  // Nobody waits for the child, so someone must reap it: a zombie would look
  // alive to wait_for_process_exit.
  try {
    std::thread([pid = *pid] { (void)wait_for_child(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs, it only lingers once ended.
  }
  return static_cast<std::uint32_t>(*pid);
}

std::expected<std::uint32_t, OsError> run_process(const ChildProgram& child) {
  auto pid = spawn(child);
  if (!pid) return std::unexpected(pid.error());
  auto status = wait_for_child(*pid);
  if (!status) return std::unexpected(status.error());
  // Death by signal is reported as 128 plus its number, so SIGKILL (9) reads as 137, the same as a
  // program that exits with 137.
  if (WIFSIGNALED(*status)) return static_cast<std::uint32_t>(128 + WTERMSIG(*status));
  return static_cast<std::uint32_t>(WEXITSTATUS(*status));
}

std::expected<std::optional<std::uint32_t>, OsError> run_process_until(const ChildProgram& child,
                                                                       std::chrono::milliseconds limit,
                                                                       const std::atomic<bool>& stop) {
  auto pid = spawn(child);
  if (!pid) return std::unexpected(pid.error());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    // The child is checked before stop and the limit, so one that has already ended gives its exit
    // code even when stop is set or the limit is zero.
    const pid_t ended = ::waitpid(*pid, &status, WNOHANG);
    if (ended < 0 && errno != EINTR) return std::unexpected(last_error());
    if (ended == *pid) {
      if (WIFSIGNALED(status)) return static_cast<std::uint32_t>(128 + WTERMSIG(status));
      return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    if (stop.load() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Left running: something must still reap it once it ends.
  try {
    std::thread([pid = *pid] { (void)wait_for_child(pid); }).detach();
  } catch (const std::system_error&) {
  }
  return std::optional<std::uint32_t>();
}

std::expected<std::uint64_t, OsError> own_process_wait_handle() {
  // Close-on-exec, as pidfd_open always makes it: only a child that is handed
  // it gets it.
  static const std::expected<std::uint64_t, OsError> handle = []() -> std::expected<std::uint64_t, OsError> {
    const long fd = ::syscall(SYS_pidfd_open, ::getpid(), 0);
    // The failure is stored like a success: later calls return the same error without another
    // attempt.
    if (fd < 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(fd);
  }();
  return handle;
}

bool wait_for_process_handle(std::uint64_t handle, std::uint32_t process_id, std::chrono::milliseconds limit) {
  // The number is narrowed to int below, so larger values are turned away first; a wait on this
  // process itself would just use up the limit.
  if (handle > static_cast<std::uint64_t>(INT_MAX) || process_id == 0 ||
      process_id == static_cast<std::uint32_t>(::getpid())) {
    return false;
  }
  // Only a process descriptor has a "Pid:" line. Once its process has ended
  // the line reads -1: that process is gone, which is all the wait is for.
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(handle));
  std::string line;
  bool names_process = false;
  while (std::getline(info, line)) {
    if (!line.starts_with("Pid:")) continue;
    const std::size_t digits = line.find_first_not_of(" \t", 4);
    long long pid = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), pid);
    if (pid == -1) return true;
    names_process = pid == static_cast<long long>(process_id);
  }
  if (!names_process) return false;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::clamp(limit, std::chrono::milliseconds(0), std::chrono::milliseconds(std::chrono::years(1)));
  pollfd exited{static_cast<int>(handle), POLLIN, 0};
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // True here says that the wait was carried out, not that the process has ended: running out of
    // time also gives it.
    if (left.count() <= 0) return true;
    // poll takes an int, at most about 24.8 days in milliseconds, so a longer wait takes several
    // rounds; left is computed afresh after each timeout or interruption.
    const int ready = ::poll(&exited, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    // A process descriptor turns readable when its process ends.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

void wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds limit) {
  // kill() reads 0 and negative ids as process groups: no such process here.
  if (process_id == 0 || process_id > static_cast<std::uint32_t>(INT_MAX)) return;
  const auto pid = static_cast<pid_t>(process_id);
  // A year stands for "no limit" without overflowing the clock's arithmetic.
  const auto wait = std::clamp(limit, std::chrono::milliseconds(0), std::chrono::milliseconds(std::chrono::years(1)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Signal 0 sends nothing and just tests the id. Only ESRCH means gone; EPERM means the process
  // exists but belongs to someone else, so waiting goes on.
  while (!(::kill(pid, 0) != 0 && errno == ESRCH)) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {
constexpr int kBackgroundNice = 19;
// <linux/ioprio.h>'s numbers: the best-effort class at its lowest level, for
// this process's threads, which its later threads inherit.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioLowest = 7;
}  // namespace

bool enter_background_priority() {
  errno = 0;
  const bool cpu = ::setpriority(PRIO_PROCESS, 0, kBackgroundNice) == 0;
  const int io = static_cast<int>(::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0,
                                            (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowest));
  return cpu && io == 0;
}

bool at_background_priority() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  const long io = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, 0);
  return errno == 0 && nice == kBackgroundNice &&
         io == ((kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowest);
}

}  // namespace tolva::os
