// Waiting in the tests for what they need to have happened, never for a fixed
// time: on a loaded machine, or under Wine's heap checker, any fixed time can
// be too short.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace tolva::testing {

// Polls until the condition holds; false once `limit` has gone by without it,
// so that what never happens fails the test instead of hanging it.
template <class Condition>
bool wait_until(Condition condition, std::chrono::steady_clock::duration limit = std::chrono::minutes(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Sets a cancel flag from a thread of its own once `condition` holds, as a
// user's cancel lands in the middle of a step; the step runs on the test's
// thread meanwhile, and finish() is called once it has returned.
class CancelWhen {
 public:
  // A zero `pause` spins, for a step that may last only milliseconds.
  CancelWhen(std::atomic<bool>& flag, std::function<bool()> condition,
             std::chrono::steady_clock::duration limit = std::chrono::minutes(1),
             std::chrono::steady_clock::duration pause = std::chrono::milliseconds(10))
      : thread_([this, &flag, condition = std::move(condition), limit, pause] {
          const auto deadline = std::chrono::steady_clock::now() + limit;
          while (!finished_ && !condition() && std::chrono::steady_clock::now() < deadline) {
            if (pause == std::chrono::steady_clock::duration::zero()) {
              std::this_thread::yield();
            } else {
              std::this_thread::sleep_for(pause);
            }
          }
          landed_ = !finished_ && condition();
          cancelled_at_ = std::chrono::steady_clock::now();
          flag = true;
        }) {}
  ~CancelWhen() { (void)finish(); }
  CancelWhen(const CancelWhen&) = delete;
  CancelWhen& operator=(const CancelWhen&) = delete;

  // The step has returned: true when the cancel came while it still ran,
  // with its condition met.
  bool finish() {
    finished_ = true;
    if (thread_.joinable()) thread_.join();
    return landed_;
  }
  // When the flag was set; after finish().
  std::chrono::steady_clock::time_point cancelled_at() const { return cancelled_at_; }

 private:
  std::atomic<bool> finished_{false};
  bool landed_ = false;
  std::chrono::steady_clock::time_point cancelled_at_;
  std::thread thread_;
};

// The longest these tests let a cancel take to end what it stops. The program
// stops a request within a tenth of a second and allows itself half a second
// for any cancel; four times that leaves room for a machine four times slower
// or under Wine's heap checker, and is still far short of the stalls and
// waits the tests set up, which last many seconds.
inline constexpr std::chrono::milliseconds kCancelAllowance{2000};

// Runs task(0) to task(count - 1), each on a thread of its own, all at once;
// how many of them returned true.
inline int at_once(int count, const std::function<bool(int)>& task) {
  std::atomic<int> good{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { good += task(i) ? 1 : 0; });
  }
  return good;
}

}  // namespace tolva::testing
