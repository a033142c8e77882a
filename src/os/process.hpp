// Starting programs, waiting for them, and what this process is.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "os/command_line.hpp"
#include "os/error.hpp"

namespace tolva::os {

// This process's program name and arguments: on Windows from GetCommandLineW,
// split by the Windows rules; elsewhere from argv.
SplitCommandLine own_command_line(int argc, char** argv);

std::expected<std::string, OsError> own_executable_path();
std::uint32_t current_process_id();

struct ChildProgram {
  std::string program;
  std::vector<Argument> arguments;  // each quoted for the child's command line as needed
  // Appended after the arguments as it stands, unquoted, after one space: for
  // a program that reads the rest of its command line itself. Empty: nothing.
  std::u16string verbatim_tail;
  std::string working_folder;  // empty: this process's own
  // A handle from own_process_wait_handle that this child, and no other,
  // inherits under the same number.
  std::optional<std::uint64_t> inherited_wait_handle;
  // A handle from File::inheritable_handle (a folder's lock) that this child,
  // and no other, inherits under the same number.
  std::optional<std::uint64_t> inherited_lock_handle;
  // Windows: started as a child of the desktop's shell, so that it runs as
  // the signed-in user, without elevation, whoever this process runs as. It
  // inherits no handle. Elsewhere: no effect.
  bool under_desktop_shell = false;
};

// The longest path of a program, or of its working folder, that the system
// starts, in UTF-16 units: on Windows the classic limit, whatever the form
// of the path (a longer one is handed over in its short form, where the
// volume keeps one).
std::size_t longest_startable_path();

// The path of something that exists in the short (8.3) form the volume keeps
// for it; a name without a short form (short names off, or already short)
// stays as it is. Linux has no short names: the path itself. nullopt when the
// path can't be looked up.
std::optional<std::string> short_path_name(const std::string& path);

// Whether a program started from the file runs now, as far as the system can
// tell from who holds the file: on Windows the processes the Restart Manager
// names for it, on Linux every process's program. False when the holders are
// other programs (a scanner reading it); nullopt when the system can't say
// (Wine's Restart Manager answers, but never names anyone).
std::optional<bool> program_runs_from(const std::string& file);

// Whether a desktop shell runs that a child can be started under
// (ChildProgram::under_desktop_shell).
bool desktop_shell_running();

// Starts the program and lets it run; its handles are closed at once. Returns
// its process id.
std::expected<std::uint32_t, OsError> start_process(const ChildProgram& child);

// Starts the program, waits for it without a time limit and returns its exit code.
std::expected<std::uint32_t, OsError> run_process(const ChildProgram& child);

// Starts the program and waits for it: its exit code, or nullopt when the
// wait ended first, after `limit` or soon after `stop` reads true (the
// program then runs on, unwatched).
std::expected<std::optional<std::uint32_t>, OsError> run_process_until(const ChildProgram& child,
                                                                       std::chrono::milliseconds limit,
                                                                       const std::atomic<bool>& stop);

// A handle on this process that a child started with it as its
// inherited_wait_handle can wait on. Unlike a process id, it can't come to
// name another process once this one has ended and its id is given out again.
// Windows: a process handle with only the rights to wait and ask its id;
// Linux: a process file descriptor. Made once, kept for the process's life.
std::expected<std::uint64_t, OsError> own_process_wait_handle();

// Waits, at most `limit`, until the process an inherited wait handle names
// has ended. Returns false at once, without waiting, when the number is not a
// handle on the process with this id (nor on this process itself).
bool wait_for_process_handle(std::uint64_t handle, std::uint32_t process_id, std::chrono::milliseconds limit);

// Lowers this process's CPU and disk priority below every program the user
// works with (Windows' background mode; elsewhere the lowest nice level that
// still gets time, and the lowest best-effort disk class), for work nobody
// waits for. Applies to the threads started afterwards as well. False when
// the system refused.
bool enter_background_priority();
// Whether this process runs at that priority (as far as the system says).
bool at_background_priority();

// Waits until the process with this id has ended, at most `limit`; returns at
// once when there is no such process (or it can't be opened).
void wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds limit);

}  // namespace tolva::os
