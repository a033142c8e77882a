// Clean-up mode: a copy of Setup in the temporary folder waits for the
// uninstalling process to end, then deletes the install folder.
#pragma once

#include <chrono>
#include <span>

#include "os/command_line.hpp"

namespace tolva::ui {

inline constexpr std::u16string_view kWaitPidOption = u"--wait-pid";
inline constexpr std::u16string_view kWaitHandleOption = u"--wait-handle";
inline constexpr std::u16string_view kLockHandleOption = u"--lock-handle";
inline constexpr std::u16string_view kPutBackOption = u"--put-back";
inline constexpr std::chrono::milliseconds kCleanupWait{60000};
inline constexpr int kCleanupRounds = 10;
inline constexpr std::chrono::milliseconds kCleanupPause{500};

// The pause between two rounds: kCleanupPause, unless a test build's test
// has shortened it (set_cleanup_pause) to see rounds against a file held
// for good run out.
std::chrono::milliseconds cleanup_pause();
// Test builds only; returns the pause it replaces.
std::chrono::milliseconds set_cleanup_pause(std::chrono::milliseconds pause);

// --remove-dir <folder> --wait-pid <id> [--wait-handle <handle>]
// [--lock-handle <handle>] [--put-back <registration>], the handles ones the process with that id let this
// one inherit: the wait handle is waited on instead of the id, which may name
// another process by then; the lock handle is that process's lock of the
// folder, taken over so that no other Setup can start on the folder before it
// is gone. Without it the lock is waited for, and a folder that Setup has
// registered again meanwhile (a fresh install) is left alone. Exit codes: 0
// the folder is gone (or holds only things that aren't Tolva's, or a fresh
// install), 1 deleting kept failing (with the install still whole, the
// registration the uninstall took, given as --put-back, is written again),
// 2 the arguments or the folder were not
// what they must be: nothing was touched.
int run_cleanup(std::span<const os::Argument> arguments);

}  // namespace tolva::ui
