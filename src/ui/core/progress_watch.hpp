// The line under the progress label: that Setup is still trying (a request
// that has waited a while, or a retry), the share done and the time left
// once the rate is steady, or that no bytes have come for a while. Fed the
// run's counters and the window's clock each frame; the clock is passed in,
// so the line is the same for the same history.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tolva::ui {

// No answer for this long reads as waiting.
inline constexpr double kStillWaitingSeconds = 3.0;
// The time left is shown once bytes have come for this long, worked out
// from the rate over the last kRateWindowSeconds.
inline constexpr double kSteadySeconds = 3.0;
inline constexpr double kRateWindowSeconds = 5.0;

struct ProgressSample {
  double now = 0;               // seconds, the window's clock
  std::uint64_t done = 0;
  std::uint64_t in_all = 0;     // 0 before the download starts
  std::uint64_t retries = 0;    // retries noted so far in the run
  int next_attempt = 0;         // the attempt the last retry makes
  int attempts = 0;             // of how many
};

class ProgressWatch {
 public:
  // A new run starts at now, with retries already noted before it.
  void restart(double now, std::uint64_t retries);
  void observe(const ProgressSample& sample);

  // The line to show; empty when there is nothing to add to the label.
  std::string line(std::string_view server) const;
  // The line says Setup is waiting or trying again: read out once.
  bool waiting() const;

 private:
  struct Point {
    double now;
    std::uint64_t done;
  };
  ProgressSample last_;
  double moved_at_ = 0;             // the last time anything moved
  double download_since_ = -1;      // when the first bytes came; -1 before
  std::uint64_t retries_seen_ = 0;  // at the last move
  std::deque<Point> points_;
};

// "about 45 seconds left", "about 3 minutes left".
std::string time_left_words(double seconds);

}  // namespace tolva::ui
