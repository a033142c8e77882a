/*
 * Translates how a run ended from one form to another: a failure's row becomes an outcome, and an
 * outcome becomes the process's exit code and the log's name for it. A full disk, for example,
 * goes from Row::NoRoom to Outcome::NoRoom, then to 112 and "disk full".
 */
#include "install/run_outcome.hpp"

namespace tolva::install {

// Only Done gives 0, so a script can test for success without knowing the other codes.
int exit_code(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return kExitDone;
    case Outcome::Cancelled: return kExitCancelled;
    case Outcome::Failed: return kExitFailed;
    case Outcome::WindowFailed: return kExitWindowFailed;
    case Outcome::FolderBusy: return kExitFolderBusy;
    case Outcome::BadCommandLine: return kExitBadCommandLine;
    case Outcome::NoRoom: return kExitNoRoom;
    case Outcome::TolvaRunning: return kExitTolvaRunning;
    case Outcome::Unreachable: return kExitUnreachable;
    case Outcome::ReleaseRejected: return kExitReleaseRejected;
    case Outcome::NotInstalled: return kExitNotInstalled;
    case Outcome::SystemAccount: return kExitSystemAccount;
    case Outcome::BlockedByPolicy: return kExitBlockedByPolicy;
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new outcome lacks its case.
  return kExitFailed;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
    case Outcome::WindowFailed: return "no window";
    case Outcome::FolderBusy: return "folder busy";
    case Outcome::BadCommandLine: return "bad command line";
    case Outcome::NoRoom: return "disk full";
    case Outcome::TolvaRunning: return "Tolva running";
    case Outcome::Unreachable: return "server unreachable";
    case Outcome::ReleaseRejected: return "release rejected";
    case Outcome::NotInstalled: return "not installed";
    case Outcome::SystemAccount: return "system account";
    case Outcome::BlockedByPolicy: return "blocked by policy";
  }
  return "failed";
}

// Never gives Done, WindowFailed or BadCommandLine: those don't come from a failure's row.
Outcome outcome_of(text::Row row) {
  switch (row) {
    case text::Row::Failed: return Outcome::Failed;
    case text::Row::Cancelled: return Outcome::Cancelled;
    case text::Row::FolderBusy: return Outcome::FolderBusy;
    case text::Row::NoRoom: return Outcome::NoRoom;
    case text::Row::TolvaRunning: return Outcome::TolvaRunning;
    case text::Row::Unreachable: return Outcome::Unreachable;
    case text::Row::ReleaseRejected: return Outcome::ReleaseRejected;
    case text::Row::NotInstalled: return Outcome::NotInstalled;
    case text::Row::SystemAccount: return Outcome::SystemAccount;
    case text::Row::BlockedByPolicy: return Outcome::BlockedByPolicy;
  }
  return Outcome::Failed;
}

}  // namespace tolva::install
