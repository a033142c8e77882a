#include "install/run_outcome.hpp"

#include "download/parallel_download.hpp"
#include "install/folder_lock.hpp"
#include "install/install_run.hpp"
#include "list/release_freshness.hpp"
#include "net/http_error.hpp"
#include "os/error.hpp"

namespace tolva::install {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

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
  return kExitFailed;
}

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

Outcome failure_outcome(std::string_view message) {
  if (message == kFolderBusy) return Outcome::FolderBusy;
  if (message == kRunningFromFolder) return Outcome::TolvaRunning;
  if (message == download::kCancelledText) return Outcome::Cancelled;
  if (message == kSystemAccountText) return Outcome::SystemAccount;
  if (message == kNoReleaseFolderText) return Outcome::Unreachable;
  // Before the network rows: a piece written to a full disk reads "Couldn't
  // create …" or "Couldn't write …" with the system's error.
  if (os::names_no_room(message)) return Outcome::NoRoom;
  // The release's own checks: its signature, its freshness, its documents,
  // and the pieces' digests, each told by the part of the line it names.
  for (const std::string_view rejected :
       {std::string_view(" sent a release Setup can't verify"), std::string_view(" sent a release that expired"),
        std::string_view(" offers an older release"), list::kNumberedBeyondText,
        std::string_view(" has no Tolva to install"), list::kFolderExpiredText, net::kFolderLacksText,
        net::kFolderOddEntryText, std::string_view(" sent a file list Setup can't use"),
        std::string_view("a piece of Tolva didn't match its checksum"),
        std::string_view("a piece of Tolva arrived with the wrong size")}) {
    if (contains(message, rejected)) return Outcome::ReleaseRejected;
  }
  if (message.starts_with("Couldn't reach ") || message.starts_with("Couldn't download Tolva: ")) {
    return Outcome::Unreachable;
  }
  if (message.ends_with(" doesn't hold a Tolva install.")) return Outcome::NotInstalled;
  return Outcome::Failed;
}

}  // namespace tolva::install
