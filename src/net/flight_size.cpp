#include "net/flight_size.hpp"

#include <algorithm>
#include <cmath>

namespace tolva::net {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A rate is measured over at least this long and at least a few round trips,
// so that one piece's arrival says nothing alone.
constexpr milliseconds kShortestWindow{200};
constexpr int kRoundTripsAWindow = 4;
// A request's bytes are on average half arrived, and a new one is asked for
// only once one has ended: twice the rate times the round trip asked for
// keeps that much still to come.
constexpr double kHeadroom = 2.0;

}  // namespace

void FlightSize::note(Clock::time_point now, std::uint64_t body_bytes, microseconds connect) {
  if (connect.count() > 0 && (round_trip_.count() == 0 || connect < round_trip_)) round_trip_ = connect;
  if (!started_) {
    started_ = true;
    window_start_ = now;
    return;  // the first window opens with the first answer: what came before it was the set-up
  }
  window_bytes_ += body_bytes;
  ++window_requests_;
  const auto elapsed = now - window_start_;
  if (round_trip_.count() == 0 || elapsed < std::max<Clock::duration>(kShortestWindow, kRoundTripsAWindow * round_trip_)) {
    return;
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(window_bytes_) / seconds;
  const double mean_request = static_cast<double>(window_bytes_) / window_requests_;
  if (mean_request > 0) {
    const double wanted = std::ceil(kHeadroom * rate * std::chrono::duration<double>(round_trip_).count() / mean_request);
    if (wanted > limit_) limit_ = static_cast<int>(std::min<double>(wanted, most_));
  }
  window_start_ = now;
  window_bytes_ = 0;
  window_requests_ = 0;
}

}  // namespace tolva::net
