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

// Runs the easy handle's transfer on the multi handle and leaves the multi
// handle without it. A stopped transfer is abandoned with its connection.
WatchedOutcome run_watched(CURLM* multi, CURL* easy, const TransferWatch& watch);

// Whether the request was on its way (connected, and TLS done) when it ended.
bool request_was_sent(CURL* easy);

}  // namespace tolva::net
