/*
 * Drives one transfer in small steps and decides when it must stop. run_watched repeats the same
 * round: let libcurl work, collect its result, ask the TransferWatcher, then sleep no longer than
 * the watcher's next deadline. The watcher carries its clocks and byte counts from one look to the
 * next, so it serves a single transfer.
 */
#include "net/watched_transfer.hpp"

#include <algorithm>

namespace tolva::net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Header and body bytes received so far; what grows is progress.
std::uint64_t bytes_received(CURL* easy) {
  curl_off_t body = 0;
  long headers = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
  // Negative counts are raised to zero first, since the cast would turn them into huge ones.
  return static_cast<std::uint64_t>(std::max<curl_off_t>(body, 0)) + static_cast<std::uint64_t>(std::max(headers, 0L));
}

}  // namespace

// Rounding up matters near a deadline: 0.4 ms becomes 1, where 0 would make the loop spin. 250 ms
// is cut to 100, and a negative time becomes 0.
int poll_milliseconds(Clock::duration until) {
  const auto rounded_up = std::chrono::ceil<milliseconds>(until);
  return static_cast<int>(std::clamp(rounded_up, milliseconds{0}, kWatchSlice).count());
}

CurlMulti new_curl_multi() {
  CurlMulti multi(curl_multi_init());
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 1L);
  return multi;
}

bool request_was_sent(CURL* easy) {
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  return pretransfer > 0;
}

// The floor is turned into bytes per window: 2000 bytes a second over 5000 ms gives 10000.
TransferWatcher::TransferWatcher(CURL* easy, const TransferWatch& watch)
    : easy_(easy),
      watch_(watch),
      window_floor_(watch.floor_rate * static_cast<std::uint64_t>(watch.floor_window.count()) / 1000) {}

WatchStop TransferWatcher::look(Clock::time_point now, Clock::duration& until) {
  if (watch_.cancel != nullptr && watch_.cancel->load()) return WatchStop::Cancelled;
  // Before the request is sent, libcurl's connect timeout is the watch.
  if (!sent_ && request_was_sent(easy_)) {
    sent_ = true;
    // Both clocks start here, so time spent connecting counts neither as silence nor as slowness.
    last_progress_ = window_start_ = now;
    last_bytes_ = window_bytes_ = bytes_received(easy_);
  }
  if (!sent_) return WatchStop::None;
  const std::uint64_t bytes = bytes_received(easy_);
  if (bytes != last_bytes_) {
    last_bytes_ = bytes;
    last_progress_ = now;
  }
  if (watch_.read_timeout.count() > 0) {
    if (now - last_progress_ >= watch_.read_timeout) return WatchStop::ReadTimeout;
    until = std::min(until, last_progress_ + watch_.read_timeout - now);
  }
  if (watch_.floor_window.count() > 0) {
    if (now - window_start_ >= watch_.floor_window) {
      if (bytes - window_bytes_ < window_floor_) return WatchStop::TooSlow;
      // The new window starts at this look, not at the old one's nominal end, so time that has
      // been judged is not counted again.
      window_start_ = now;
      window_bytes_ = bytes;
    }
    until = std::min(until, window_start_ + watch_.floor_window - now);
  }
  return WatchStop::None;
}

WatchedOutcome run_watched(CURLM* multi, CURL* easy, const TransferWatch& watch) {
  WatchedOutcome outcome;
  // A request is not even sent once the flag is set.
  if (watch.cancel != nullptr && watch.cancel->load()) {
    outcome.stop = WatchStop::Cancelled;
    return outcome;
  }
  TransferWatcher watcher(easy, watch);
  curl_multi_add_handle(multi, easy);
  while (true) {
    int running = 0;
    curl_multi_perform(multi, &running);
    bool finished = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        outcome.code = message->data.result;
        finished = true;
      }
    }
    // Checked before the watcher, so a transfer that finishes just as the flag is set reports its
    // own result.
    if (finished) break;
    Clock::duration until_next_check = kWatchSlice;
    outcome.stop = watcher.look(Clock::now(), until_next_check);
    if (outcome.stop != WatchStop::None) break;
    curl_multi_poll(multi, nullptr, 0, poll_milliseconds(until_next_check), nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return outcome;
}

}  // namespace tolva::net
