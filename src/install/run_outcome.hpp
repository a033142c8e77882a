// How a run of Setup ended, in one typed value: the window shows its message,
// the process ends with its exit code, and the log writes its line. The exit
// codes are a published table that deployment tools read: never renumber.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/failure.hpp"

namespace tolva::install {

enum class Outcome : std::uint8_t {
  Done,            // installed, updated, repaired or uninstalled
  Cancelled,       // the window closed before the run's end
  Failed,          // anything without a row of its own
  WindowFailed,    // the window couldn't be opened
  FolderBusy,      // another Setup holds the install folder
  BadCommandLine,  // options Setup can't use
  NoRoom,          // the disk is full
  TolvaRunning,    // Tolva runs from the install folder
  Unreachable,     // the release server couldn't be reached
  ReleaseRejected, // the release failed its checks (signature, digests, expiry)
  NotInstalled,    // an uninstall of a folder without Tolva
  SystemAccount,   // a per-user install started as the system account
  BlockedByPolicy, // the app asked for an update that an administrator turned off
};

// Windows Installer's codes where one fits, Windows' own errors otherwise.
inline constexpr int kExitDone = 0;
inline constexpr int kExitWindowFailed = 1;
inline constexpr int kExitNoRoom = 112;             // ERROR_DISK_FULL
inline constexpr int kExitSystemAccount = 50;       // ERROR_NOT_SUPPORTED
inline constexpr int kExitCancelled = 1602;         // ERROR_INSTALL_USEREXIT
inline constexpr int kExitFailed = 1603;            // ERROR_INSTALL_FAILURE
inline constexpr int kExitNotInstalled = 1605;      // ERROR_UNKNOWN_PRODUCT
inline constexpr int kExitFolderBusy = 1618;        // ERROR_INSTALL_ALREADY_RUNNING
inline constexpr int kExitReleaseRejected = 1620;   // ERROR_INSTALL_PACKAGE_INVALID
inline constexpr int kExitBlockedByPolicy = 1625;   // ERROR_INSTALL_PACKAGE_REJECTED
inline constexpr int kExitBadCommandLine = 1639;    // ERROR_INVALID_COMMAND_LINE
inline constexpr int kExitUnreachable = 12029;      // ERROR_INTERNET_CANNOT_CONNECT
inline constexpr int kExitTolvaRunning = 15618;     // ERROR_PACKAGES_IN_USE

int exit_code(Outcome outcome);

// The outcome's name in the log ("done", "folder busy", ...).
std::string_view outcome_name(Outcome outcome);

inline const std::string_view kSystemAccountText = text::english(text::Text::SystemAccount);
inline const std::string_view kUpdatesOffText = text::english(text::Text::UpdatesOff);

// The outcome of a failure's row, which its maker chose.
Outcome outcome_of(text::Row row);

struct RunResult {
  Outcome outcome = Outcome::Done;
  std::string message;  // in English, for the log; empty for Done
  text::Message words;  // the same, to show in Setup's language

  static RunResult done() { return {}; }
  static RunResult failed(const text::Failure& failure) {
    return {outcome_of(failure.row), failure.english(), failure.message};
  }
  bool ok() const { return outcome == Outcome::Done; }
  int exit_code() const { return install::exit_code(outcome); }
};

}  // namespace tolva::install
