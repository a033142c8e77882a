#include "net/transfer_driver.hpp"

#include <future>

namespace tolva::net {

struct TransferDriver::Job {
  CURL* easy;
  TransferWatcher watcher;
  std::promise<WatchedOutcome> done;
};

TransferDriver::TransferDriver(long max_idle, long per_host) : multi_(curl_multi_init()) {
  CURLM* multi = multi_.get();
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, max_idle);
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, per_host);
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  thread_ = std::jthread([this] { drive(); });
}

TransferDriver::~TransferDriver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  submitted_or_stopping_.notify_one();
  curl_multi_wakeup(multi_.get());
  thread_.join();
}

WatchedOutcome TransferDriver::run(CURL* easy, const TransferWatch& watch) {
  // A request is not even sent once the flag is set.
  if (watch.cancel != nullptr && watch.cancel->load()) return WatchedOutcome{CURLE_OK, WatchStop::Cancelled};
  Job job{easy, TransferWatcher(easy, watch), {}};
  std::future<WatchedOutcome> outcome = job.done.get_future();
  {
    std::lock_guard lock(mutex_);
    submitted_.push_back(&job);
  }
  submitted_or_stopping_.notify_one();
  curl_multi_wakeup(multi_.get());
  return outcome.get();
}

void TransferDriver::set_limits(long per_host, long streams_per_connection) {
  per_host_ = per_host;
  streams_per_connection_ = streams_per_connection;
  curl_multi_wakeup(multi_.get());
}

void TransferDriver::drive() {
  CURLM* multi = multi_.get();
  std::vector<Job*> active;
  auto finish = [&](Job* job, WatchedOutcome outcome) {
    curl_multi_remove_handle(multi, job->easy);
    std::erase(active, job);
    job->done.set_value(outcome);
  };
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // Idle, the thread waits here rather than in curl_multi_poll: on
      // Windows, libcurl sleeps there without sockets to wait on, deaf to
      // curl_multi_wakeup.
      if (active.empty()) submitted_or_stopping_.wait(lock, [this] { return stopping_ || !submitted_.empty(); });
      if (stopping_) break;
      for (Job* job : submitted_) {
        curl_easy_setopt(job->easy, CURLOPT_PRIVATE, job);
        curl_multi_add_handle(multi, job->easy);
        active.push_back(job);
      }
      submitted_.clear();
    }
    if (const long per_host = per_host_.load(); per_host > 0 && per_host != per_host_applied_) {
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, per_host);
      per_host_applied_ = per_host;
    }
    if (const long streams = streams_per_connection_.load(); streams > 0 && streams != streams_applied_) {
      curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, streams);
      streams_applied_ = streams;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* job_address = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job_address);
      Job* job = reinterpret_cast<Job*>(job_address);
      // The message points into the handle; take what it says before removing it.
      const CURLcode code = message->data.result;
      finish(job, WatchedOutcome{code, WatchStop::None});
    }
    const auto now = TransferWatcher::Clock::now();
    TransferWatcher::Clock::duration until_next_check = kWatchSlice;
    // Iterating over a copy: finishing a job takes it out of the list.
    for (Job* job : std::vector<Job*>(active)) {
      const WatchStop stop = job->watcher.look(now, until_next_check);
      if (stop != WatchStop::None) finish(job, WatchedOutcome{CURLE_OK, stop});
    }
    curl_multi_poll(multi, nullptr, 0, poll_milliseconds(until_next_check), nullptr);
  }
  // Every caller has had its answer before the agent goes; nothing is left to finish.
  for (Job* job : std::vector<Job*>(active)) finish(job, WatchedOutcome{CURLE_OK, WatchStop::Cancelled});
}

}  // namespace tolva::net
