// What the download's phases share: a pool of worker threads that all end
// before the phase does, and the cell that keeps the first error they meet.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "text/failure.hpp"

namespace tolva::download {

// Holds the first failure stored; later ones are dropped.
class FirstError {
 public:
  void store(text::Failure message) {
    std::lock_guard lock(mutex_);
    if (!set_.load()) {
      message_ = std::move(message);
      set_.store(true);
    }
  }
  bool is_set() const { return set_.load(); }
  std::optional<text::Failure> take() {
    std::lock_guard lock(mutex_);
    if (!set_.load()) return std::nullopt;
    return std::move(message_);
  }

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  text::Failure message_;
};

// A worker's top: whatever it throws becomes its phase's unexpected end,
// told once every worker of the phase is done.
template <class Body>
void run_guarded(Body& body, FirstError& first_error, std::atomic<bool>& unexpected) {
  try {
    body();
  } catch (...) {
    unexpected = true;
    first_error.store(text::failure(text::Row::Failed, "unexpected failure"));
  }
}

inline void throw_if_unexpected(const std::atomic<bool>& unexpected) {
  if (unexpected) throw std::runtime_error("a download worker failed unexpectedly");
}

// Runs body on `count` threads and waits for all of them. A worker that ends
// in an exception makes the whole phase end in one, after every worker is done.
template <class Body>
void run_workers(int count, FirstError& first_error, Body body) {
  std::atomic<bool> unexpected{false};
  {
    std::vector<std::jthread> workers;
    workers.reserve(count);
    for (int i = 0; i < count; ++i) workers.emplace_back([&] { run_guarded(body, first_error, unexpected); });
  }
  throw_if_unexpected(unexpected);
}

// Workers of one phase whose number may grow while it runs, as the server
// shows that it takes more requests at once: a worker that never had
// anything to wait for is never started, and holds no room for a piece.
class GrowingWorkers {
 public:
  explicit GrowingWorkers(FirstError& first_error) : first_error_(first_error) {}
  GrowingWorkers(const GrowingWorkers&) = delete;
  GrowingWorkers& operator=(const GrowingWorkers&) = delete;
  ~GrowingWorkers() { join_all(); }

  // Starts workers running body until there are count of them; from any
  // thread, the workers' own included.
  void grow_to(int count, const std::function<void()>& body) {
    if (count <= started_.load()) return;
    std::lock_guard lock(mutex_);
    while (started_.load() < count) {
      threads_.emplace_back([this, body] { run_guarded(body, first_error_, unexpected_); });
      ++started_;
    }
  }

  // Waits for every worker, those started meanwhile too. A worker that ended
  // in an exception makes this end in one, after every worker is done.
  void join() {
    join_all();
    throw_if_unexpected(unexpected_);
  }

  int started() const { return started_.load(); }

 private:
  // Only a running worker starts another: once the last one taken out has
  // ended, none is running and none can come.
  void join_all() {
    while (true) {
      std::jthread next;
      {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        next = std::move(threads_.front());
        threads_.pop_front();
      }
      next.join();
    }
  }

  FirstError& first_error_;
  std::mutex mutex_;
  std::deque<std::jthread> threads_;
  std::atomic<int> started_{0};
  std::atomic<bool> unexpected_{false};
};

}  // namespace tolva::download
