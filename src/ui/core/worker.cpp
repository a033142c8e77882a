/*
 * Runs a body on a thread of its own and carries its outcome back to the caller. The thread writes
 * the outcome first and sets an atomic flag last; the caller polls that flag, or joins the thread,
 * before it reads the outcome. A mutex guards which run is in the slot.
 */
#include "ui/core/worker.hpp"

#include <atomic>

namespace tolva::ui {

struct WorkerSlot::Running {
  std::thread thread;
  // Written by the worker before it sets `ended`; read after the join.
  std::shared_ptr<WorkerOutcome> outcome = std::make_shared<WorkerOutcome>();
  // Shared with the thread, which holds its own references: a detached one can still write here
  // after the slot has dropped its Running.
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

text::Failure unexpected_problem() { return text::failure(text::Row::Failed, text::Text::UnexpectedProblem); }

std::optional<text::Failure> WorkerOutcome::failure() const {
  if (abnormal) return unexpected_problem();
  if (!result) return result.error();
  return std::nullopt;
}

WorkerSlot::WorkerSlot() = default;

WorkerSlot::~WorkerSlot() {
  std::lock_guard lock(mutex_);
  // Destroying a std::thread that is still joinable ends the process, so it is detached first.
  if (running_ && running_->thread.joinable()) running_->thread.detach();
}

void WorkerSlot::start(WorkerBody body) {
  auto running = std::make_unique<Running>();
  running->thread = std::thread([body = std::move(body), outcome = running->outcome, ended = running->ended] {
    // The thread boundary: nothing may unwind past it and end the process.
    try {
      outcome->result = body();
    } catch (...) {
      outcome->abnormal = true;
    }
    // Set after a caught exception too, so an abnormal end is also collected. The release pairs
    // with the acquire in collect_if_ended.
    ended->store(true, std::memory_order_release);
  });
  std::lock_guard lock(mutex_);
  if (running_ && running_->thread.joinable()) running_->thread.detach();
  running_ = std::move(running);
}

std::optional<WorkerOutcome> WorkerSlot::collect_if_ended() {
  std::unique_ptr<Running> ended;
  {
    std::lock_guard lock(mutex_);
    if (!running_ || !running_->ended->load(std::memory_order_acquire)) return std::nullopt;
    // Moved out under the lock, so that the join happens outside it.
    ended = std::move(running_);
  }
  ended->thread.join();  // it has ended: this returns at once
  return std::move(*ended->outcome);
}

std::optional<WorkerOutcome> WorkerSlot::wait_for_end() {
  std::lock_guard lock(mutex_);
  if (!running_) return std::nullopt;
  if (running_->thread.joinable()) running_->thread.join();
  std::optional<WorkerOutcome> outcome = std::move(*running_->outcome);
  running_.reset();
  return outcome;
}

}  // namespace tolva::ui
