/*
 * Turns progress samples into the line shown during a download: percent, time left, or a note that
 * the server is being waited for. A restart sets the baseline, each observed sample updates the
 * shared state, and the readers judge only by that state. Times are in seconds on one clock, so
 * quiet spells are noticed only if samples keep coming while no bytes arrive.
 */
#include "ui/core/progress_watch.hpp"

#include <cmath>

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;
// Seconds are shown in steps of five, so the figure doesn't flicker.
constexpr double kSecondStep = 5.0;
constexpr double kShowHoursFrom = 90.0 * kMinute;

}  // namespace

std::string time_left_words(double seconds) {
  // Rounded up to the next five, never below 5: 12 s shows as 15. From 57.5 s the figure is in
  // minutes.
  if (seconds < kMinute - kSecondStep / 2) {
    const int shown = static_cast<int>(std::max(kSecondStep, std::ceil(seconds / kSecondStep) * kSecondStep));
    return tr(Text::SecondsLeft, {{"seconds", std::to_string(shown)}});
  }
  if (seconds < kShowHoursFrom) {
    const long minutes = std::lround(seconds / kMinute);
    if (minutes <= 1) return std::string(tr(Text::OneMinuteLeft));
    return tr(Text::MinutesLeft, {{"minutes", std::to_string(minutes)}});
  }
  // At least 2 here, as 90 minutes is 1.5 hours and rounds up, so no one-hour text is needed.
  return tr(Text::HoursLeft, {{"hours", std::to_string(std::lround(seconds / kHour))}});
}

// Retries counted before the restart become the baseline, so they don't show as a retry of the new
// run.
void ProgressWatch::restart(double now, std::uint64_t retries) {
  *this = ProgressWatch{};
  last_.now = now;
  last_.retries = retries;
  retries_seen_ = retries;
  moved_at_ = now;
}

void ProgressWatch::observe(const ProgressSample& sample) {
  const bool moved = sample.done != last_.done || sample.in_all != last_.in_all;
  if (moved) {
    // Movement ends a wait: retries up to this sample count as seen, and only later ones bring the
    // retry text back.
    moved_at_ = sample.now;
    retries_seen_ = sample.retries;
  }
  if (sample.in_all != 0 && sample.done != 0 && download_since_ < 0) download_since_ = sample.now;
  // Points measured against another total would spoil the rate, so it starts afresh.
  if (sample.in_all != last_.in_all) points_.clear();
  if (sample.in_all != 0) {
    // Old points leave from the front, but two always stay, since a rate needs a pair.
    points_.push_back({sample.now, sample.done});
    while (points_.size() > 2 && points_.front().now < sample.now - kRateWindowSeconds) points_.pop_front();
  }
  last_ = sample;
}

bool ProgressWatch::waiting() const {
  return last_.retries > retries_seen_ || last_.now - moved_at_ >= kStillWaitingSeconds;
}

std::string ProgressWatch::line(std::string_view server) const {
  const bool retrying = last_.retries > retries_seen_;
  const bool quiet = last_.now - moved_at_ >= kStillWaitingSeconds;
  if (retrying || (quiet && last_.in_all == 0)) {
    if (!retrying) return tr(Text::StillWaiting, {{"server", server}});
    return tr(Text::StillWaitingRetry, {{"server", server},
                                        {"attempt", std::to_string(last_.next_attempt)},
                                        {"attempts", std::to_string(last_.attempts)}});
  }
  if (last_.in_all == 0) return {};
  if (quiet) return std::string(tr(Text::WaitingForServer));
  // Capped at the total, so the percent stays within 100 and the unsigned subtraction below can't
  // wrap.
  const std::uint64_t done = std::min(last_.done, last_.in_all);
  const std::string percent = std::to_string(done * 100 / last_.in_all);
  const bool steady = download_since_ >= 0 && last_.now - download_since_ >= kSteadySeconds && points_.size() >= 2;
  if (steady) {
    const double span = points_.back().now - points_.front().now;
    const double bytes = static_cast<double>(points_.back().done) - static_cast<double>(points_.front().done);
    // Without time or bytes gained between the points there is no rate to divide by, and the
    // percent stands alone. With 30 MB gained in 10 s and 60 MB to go, 20 s are left.
    if (span > 0 && bytes > 0) {
      const double left = static_cast<double>(last_.in_all - done) / (bytes / span);
      return tr(Text::PercentAndTimeLeft, {{"percent", percent}, {"time_left", time_left_words(left)}});
    }
  }
  return tr(Text::PercentDone, {{"percent", percent}});
}

}  // namespace tolva::ui
