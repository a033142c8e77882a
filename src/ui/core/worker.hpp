// The worker slot: at most one install or uninstall runs at a time, on its
// own thread, and the window notices its end without ever blocking.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "text/failure.hpp"

namespace tolva::ui {

inline const std::string_view kUnexpectedProblem = text::english(text::Text::UnexpectedProblem);

using WorkerBody = std::function<std::expected<void, text::Failure>()>;

// How a worker ended: success, one failure, or abnormally (an exception
// escaped its body; what it was is not kept).
struct WorkerOutcome {
  std::expected<void, text::Failure> result;
  bool abnormal = false;

  // The failure the run ended with; nullopt on success.
  std::optional<text::Failure> failure() const;
};

// What a worker that ended abnormally shows.
text::Failure unexpected_problem();

class WorkerSlot {
 public:
  WorkerSlot();
  ~WorkerSlot();
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Runs body on a new thread. A worker still in the slot is let go without
  // waiting for it (the screens only start one when none is running).
  void start(WorkerBody body);

  // Takes an ended worker out of the slot and gives its outcome; nullopt
  // while it runs or when the slot is empty. Never blocks.
  std::optional<WorkerOutcome> collect_if_ended();

  // Takes the worker out and waits for it however long it takes; its outcome
  // is dropped. The slot's lock is held meanwhile, which is safe because
  // workers never take it.
  void wait_and_drop() { (void)wait_for_end(); }
  // The same, keeping the outcome: what a window closed during a run ended
  // with; nullopt when no worker was in the slot.
  std::optional<WorkerOutcome> wait_for_end();

 private:
  struct Running;
  std::mutex mutex_;
  std::unique_ptr<Running> running_;
};

}  // namespace tolva::ui
