// The one record the window, the entry point and the workers share for the
// whole process.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "download/progress.hpp"
#include "install/run_context.hpp"
#include "list/release_pointer.hpp"
#include "ui/core/run_log.hpp"
#include "ui/core/worker.hpp"

namespace tolva::install {
class EarlyRelease;
}

namespace tolva::ui {

// Left by a successful uninstall: the entry point starts the clean-up copy on
// the install folder once the window has gone.
using install::RemovalHandOver;

class SetupState final : public install::RunContext {
 public:
  WorkerSlot worker;
  download::ProgressCounters progress;
  // Set once, by the entry point, after the window has gone; never cleared.
  std::atomic<bool> cancel{false};

  // The release looked for while the welcome screen waits; the entry point
  // stops it when the window has gone.
  std::shared_ptr<install::EarlyRelease> early;

  // Set before the first run when the command line asked for a log.
  std::shared_ptr<RunLog> log;

  download::ProgressCounters& progress_counters() override { return progress; }
  void step(std::string_view what) override {
    if (log) log->line(what);
  }
  const std::atomic<bool>& cancel_flag() const override { return cancel; }

  // The retries of the run so far, and what the last one said; the window
  // reads them to say it is trying again.
  std::atomic<std::uint64_t> retries{0};
  std::atomic<int> next_attempt{0};
  std::atomic<int> attempts{0};
  void note_failure(const install::FailureFacts& facts) override {
    std::lock_guard lock(failure_mutex_);
    failure_ = facts;
  }
  // The last run's failure facts, taken once.
  install::FailureFacts take_failure_facts() {
    std::lock_guard lock(failure_mutex_);
    return std::exchange(failure_, install::FailureFacts{});
  }

  void note_retry(int next, int of) override {
    next_attempt.store(next);
    attempts.store(of);
    retries.fetch_add(1);
  }

  void publish_live_build(list::LiveBuild live) override {
    if (log) log->line("live release: Tolva " + live.version + ", build " + live.build);
    std::lock_guard lock(live_build_mutex_);
    live_build_ = std::move(live);
  }
  void clear_live_build() {
    std::lock_guard lock(live_build_mutex_);
    live_build_.reset();
  }
  std::optional<list::LiveBuild> live_build() const {
    std::lock_guard lock(live_build_mutex_);
    return live_build_;
  }

  void leave_removal(RemovalHandOver hand_over) override {
    std::lock_guard lock(removal_mutex_);
    removal_ = std::move(hand_over);
  }
  std::optional<RemovalHandOver> take_removal() {
    std::lock_guard lock(removal_mutex_);
    return std::exchange(removal_, std::nullopt);
  }

 private:
  // Independent locks (with the worker slot's), never nested.
  mutable std::mutex live_build_mutex_;
  std::optional<list::LiveBuild> live_build_;
  std::mutex removal_mutex_;
  std::mutex failure_mutex_;
  install::FailureFacts failure_;
  std::optional<RemovalHandOver> removal_;
};

}  // namespace tolva::ui
