// How many requests an agent keeps on their way over HTTP/2: enough that the
// bytes asked for and not yet arrived cover the link's rate times its round
// trip, so that a fast link far away is not held to what a few dozen pieces
// carry in one round trip.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolva::net {

class FlightSize {
 public:
  using Clock = std::chrono::steady_clock;
  FlightSize(int first, int most) : limit_(first), most_(most) {}

  // A request has ended with body_bytes of body. connect is how long its
  // connection took to open when it opened one (the TCP handshake: one round
  // trip to the first hop), else zero.
  void note(Clock::time_point now, std::uint64_t body_bytes, std::chrono::microseconds connect);

  // Only ever grows: the memory of the requests it allowed is taken by then,
  // and a rate that dipped for a moment is no reason to starve the link.
  int limit() const { return limit_; }
  std::chrono::microseconds round_trip() const { return round_trip_; }

 private:
  int limit_;
  int most_;
  std::chrono::microseconds round_trip_{0};  // the shortest seen: the path's own, without queues
  bool started_ = false;
  Clock::time_point window_start_{};
  std::uint64_t window_bytes_ = 0;
  int window_requests_ = 0;
};

}  // namespace tolva::net
