// What an install or uninstall run shares with whoever started it: the
// progress counters the download advances, the cancel flag it reads, where
// it tells which build it installs, and where an uninstall leaves the
// removal for after the window. The Setup state is the one that serves it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "download/progress.hpp"
#include "install/folder_lock.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "list/release_pointer.hpp"
#include "net/failure_kind.hpp"

namespace tolva::install {

// Left by a successful uninstall: the clean-up copy to start on the install
// folder once the window has gone.
struct RemovalHandOver {
  std::string cleanup_copy;
  std::string install_folder;
  // The uninstall's lock of the folder, held until the clean-up copy has
  // taken it over.
  std::shared_ptr<FolderLock> lock;
  // What the uninstall took from Windows: put back by whoever gives up on
  // the removal while the install is still whole.
  RegistrationRecord registration;
};

// What the window needs, beside a failure's words, to say what to do next.
struct FailureFacts {
  net::FailureKind kind = net::FailureKind::Unknown;
  std::uint64_t needed_bytes = 0;  // DiskFull: the build's size
  std::uint64_t free_bytes = 0;    // DiskFull: what the disk has free
};

class RunContext {
 public:
  virtual download::ProgressCounters& progress_counters() = 0;
  virtual const std::atomic<bool>& cancel_flag() const = 0;
  // Replaces any earlier value.
  virtual void publish_live_build(list::LiveBuild live) = 0;
  // Replaces any earlier hand-over.
  virtual void leave_removal(RemovalHandOver hand_over) = 0;
  // A step of the run has begun, or something the log should know, in
  // words for the log; from any of the run's threads.
  virtual void step(std::string_view /*what*/) {}
  // A request failed and is about to be made again, as attempt next_attempt
  // of attempts; from whichever thread retries.
  virtual void note_retry(int /*next_attempt*/, int /*attempts*/) {}
  // The run is about to fail with the text it returns; the kind of that
  // failure. Not called for failures with nothing to advise.
  virtual void note_failure(const FailureFacts& /*facts*/) {}

 protected:
  ~RunContext() = default;
};

}  // namespace tolva::install
