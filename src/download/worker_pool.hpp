// What the download's phases share: a pool of worker threads that all end
// before the phase does, and the cell that keeps the first error they meet.
#pragma once

#include <atomic>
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

// Runs body on `count` threads and waits for all of them. A worker that ends
// in an exception makes the whole phase end in one, after every worker is done.
template <class Body>
void run_workers(int count, FirstError& first_error, Body body) {
  std::atomic<bool> unexpected{false};
  {
    std::vector<std::jthread> workers;
    workers.reserve(count);
    for (int i = 0; i < count; ++i) {
      workers.emplace_back([&] {
        try {
          body();
        } catch (...) {
          unexpected = true;
          first_error.store(text::failure(text::Row::Failed, "unexpected failure"));
        }
      });
    }
  }
  if (unexpected) throw std::runtime_error("a download worker failed unexpectedly");
}

}  // namespace tolva::download
