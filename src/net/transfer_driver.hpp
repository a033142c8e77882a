// The agent's transfers, all on one libcurl multi handle driven by a thread of
// its own. Sharing one multi handle is what lets requests share connections:
// kept-alive ones over HTTP/1.1, and one connection carrying many requests at
// once over HTTP/2.
#pragma once

#include <curl/curl.h>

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

 private:
  struct Job;
  void drive();

  CurlMulti multi_;
  std::mutex mutex_;
  std::condition_variable submitted_or_stopping_;
  std::vector<Job*> submitted_;
  bool stopping_ = false;
  std::jthread thread_;
};

}  // namespace tolva::net
