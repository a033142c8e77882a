// One libcurl transfer, driven here rather than inside curl_easy_perform, so
// that what libcurl does not watch itself is watched closely: the cancel flag,
// the silence since the last byte, and a minimum rate of progress.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tolva::net {

struct CurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// A multi handle that keeps at most one idle connection, for one easy handle
// at a time.
CurlMulti new_curl_multi();

struct TransferWatch {
  const std::atomic<bool>* cancel = nullptr;
  // Longest silence once the request is on its way; zero for none.
  std::chrono::milliseconds read_timeout{0};
  // A transfer that receives fewer than floor_rate bytes a second, averaged
  // over each floor_window since the request went out, is too slow; a zero
  // window for none.
  std::chrono::milliseconds floor_window{0};
  std::uint64_t floor_rate = 0;
};

enum class WatchStop : std::uint8_t {
  None,        // libcurl finished the transfer, well or not
  Cancelled,
  ReadTimeout,
  TooSlow,
};

struct WatchedOutcome {
  CURLcode code = CURLE_OK;  // libcurl's result when it finished the transfer
  WatchStop stop = WatchStop::None;
};

// The watch over one transfer in progress, for a loop that drives it.
class TransferWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  TransferWatcher(CURL* easy, const TransferWatch& watch);
  // Why the transfer must stop now, if it must; otherwise None, and `until`
  // is lowered to the time left before the next look is due.
  WatchStop look(Clock::time_point now, Clock::duration& until);

 private:
  CURL* easy_;
  TransferWatch watch_;
  std::uint64_t window_floor_;
  bool sent_ = false;
  Clock::time_point last_progress_{}, window_start_{};
  std::uint64_t last_bytes_ = 0, window_bytes_ = 0;
};

// The longest a wait on the sockets lasts before the cancel flag is looked at
// again; well under the half second a cancel may take.
inline constexpr std::chrono::milliseconds kWatchSlice{100};

// A wait of at most kWatchSlice for curl_multi_poll, rounded up to whole
// milliseconds.
int poll_milliseconds(std::chrono::steady_clock::duration until);

// Runs the easy handle's transfer on the multi handle and leaves the multi
// handle without it. A stopped transfer is abandoned with its connection.
WatchedOutcome run_watched(CURLM* multi, CURL* easy, const TransferWatch& watch);

// Whether the request was on its way (connected, and TLS done) when it ended.
bool request_was_sent(CURL* easy);

}  // namespace tolva::net
