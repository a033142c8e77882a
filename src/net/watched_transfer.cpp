#include "net/watched_transfer.hpp"

#include <algorithm>

namespace tolva::net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest a wait on the sockets lasts before the cancel flag is looked at
// again; well under the half second a cancel may take.
constexpr milliseconds kWatchSlice{100};

// Header and body bytes received so far; what grows is progress.
std::uint64_t bytes_received(CURL* easy) {
  curl_off_t body = 0;
  long headers = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
  return static_cast<std::uint64_t>(std::max<curl_off_t>(body, 0)) + static_cast<std::uint64_t>(std::max(headers, 0L));
}

int wait_milliseconds(Clock::duration until) {
  const auto rounded_up = std::chrono::ceil<milliseconds>(until);
  return static_cast<int>(std::clamp(rounded_up, milliseconds{0}, kWatchSlice).count());
}

}  // namespace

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

WatchedOutcome run_watched(CURLM* multi, CURL* easy, const TransferWatch& watch) {
  WatchedOutcome outcome;
  bool sent = false;
  Clock::time_point last_progress{}, window_start{};
  std::uint64_t last_bytes = 0, window_bytes = 0;
  const std::uint64_t window_floor =
      watch.floor_rate * static_cast<std::uint64_t>(watch.floor_window.count()) / 1000;
  // A request is not even sent once the flag is set.
  if (watch.cancel != nullptr && watch.cancel->load()) {
    outcome.stop = WatchStop::Cancelled;
    return outcome;
  }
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
    if (finished) break;

    const auto now = Clock::now();
    if (watch.cancel != nullptr && watch.cancel->load()) {
      outcome.stop = WatchStop::Cancelled;
      break;
    }
    // Before the request is sent, libcurl's connect timeout is the watch.
    Clock::duration until_next_check = kWatchSlice;
    if (!sent && request_was_sent(easy)) {
      sent = true;
      last_progress = window_start = now;
      last_bytes = window_bytes = bytes_received(easy);
    }
    if (sent) {
      const std::uint64_t bytes = bytes_received(easy);
      if (bytes != last_bytes) {
        last_bytes = bytes;
        last_progress = now;
      }
      if (watch.read_timeout.count() > 0) {
        if (now - last_progress >= watch.read_timeout) {
          outcome.stop = WatchStop::ReadTimeout;
          break;
        }
        until_next_check = std::min(until_next_check, last_progress + watch.read_timeout - now);
      }
      if (watch.floor_window.count() > 0) {
        if (now - window_start >= watch.floor_window) {
          if (bytes - window_bytes < window_floor) {
            outcome.stop = WatchStop::TooSlow;
            break;
          }
          window_start = now;
          window_bytes = bytes;
        }
        until_next_check = std::min(until_next_check, window_start + watch.floor_window - now);
      }
    }
    curl_multi_poll(multi, nullptr, 0, wait_milliseconds(until_next_check), nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return outcome;
}

}  // namespace tolva::net
