// The agent's transfers, all on one libcurl multi handle driven by a thread of
// its own. Sharing one multi handle is what lets requests share connections:
// kept-alive ones over HTTP/1.1, and one connection carrying many requests at
// once over HTTP/2.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "net/watched_transfer.hpp"

namespace tolva::net {

class TransferDriver {
 public:
  // At most max_idle connections are kept for reuse, and at most per_host
  // are open to one host.
  TransferDriver(long max_idle, long per_host);
  ~TransferDriver();
  TransferDriver(const TransferDriver&) = delete;
  TransferDriver& operator=(const TransferDriver&) = delete;

  // Runs the easy handle's transfer among the others and returns when it has
  // ended; its callbacks run on the driver's thread meanwhile. A stopped
  // transfer is abandoned: over HTTP/1.1 with its connection, over HTTP/2
  // with its stream only.
  WatchedOutcome run(CURL* easy, const TransferWatch& watch);

  // The most connections open to one host, and the most requests one HTTP/2
  // connection carries at once: a request that finds every connection to
  // its host that full opens another, up to the limit per host, and waits
  // when there are that many.
  void set_limits(long per_host, long streams_per_connection);

 private:
  struct Job;
  void drive();

  CurlMulti multi_;
  std::mutex mutex_;
  std::condition_variable submitted_or_stopping_;
  std::vector<Job*> submitted_;
  bool stopping_ = false;
  // Set from any thread; the multi handle takes it on the driver's thread.
  std::atomic<long> per_host_{0};
  std::atomic<long> streams_per_connection_{0};
  long per_host_applied_ = 0;
  long streams_applied_ = 0;
  std::jthread thread_;
};

}  // namespace tolva::net
