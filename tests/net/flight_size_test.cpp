#include "net/flight_size.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_agent.hpp"

namespace tolva::net {
namespace {

using namespace std::chrono_literals;
using Clock = FlightSize::Clock;

// A link of the given rate and round trip, as the agent sees it: the first
// answer on a new connection, then pieces ending one after another at the
// rate for a few seconds.
int limit_after(double bytes_a_second, std::chrono::microseconds round_trip, std::uint64_t piece = 117000,
                int first = kStreamsAtOnce) {
  FlightSize flight(first, kMostStreamsAtOnce);
  Clock::time_point now{};
  flight.note(now, piece, round_trip);
  const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(piece / bytes_a_second));
  for (Clock::duration passed{}; passed < 3s; passed += gap) {
    now += gap;
    flight.note(now, piece, 0us);
  }
  return flight.limit();
}

TEST(FlightSize, CoversTheRateTimesTheRoundTripWithinItsBounds) {
  struct Case {
    std::string link;
    double rate;  // bytes a second
    std::chrono::microseconds round_trip;
    int limit;
  };
  const std::vector<Case> cases = {
      // Twice 125 MB/s times 40 ms, in pieces of 117 kB.
      {"1 Gbit/s, 40 ms", 125e6, 40000us, 86},
      {"1 Gbit/s, 100 ms: at the most", 125e6, 100000us, kMostStreamsAtOnce},
      {"100 Mbit/s, 40 ms: the first suffice", 12.5e6, 40000us, kStreamsAtOnce},
      {"loopback", 400e6, 50us, kStreamsAtOnce},
      {"no connection seen opening", 125e6, 0us, kStreamsAtOnce},
  };
  for (const Case& c : cases) EXPECT_EQ(limit_after(c.rate, c.round_trip), c.limit) << c.link;
}

TEST(FlightSize, NeverShrinks) {
  FlightSize flight(kStreamsAtOnce, kMostStreamsAtOnce);
  Clock::time_point now{};
  flight.note(now, 117000, 40ms);
  for (int i = 1; i <= 4000; ++i) flight.note(now + i * 1ms, 117000, 0us);  // 117 MB/s
  const int grown = flight.limit();
  EXPECT_GT(grown, kStreamsAtOnce);
  for (int i = 1; i <= 100; ++i) flight.note(now + 4s + i * 100ms, 1000, 0us);  // a trickle
  EXPECT_EQ(flight.limit(), grown);
  EXPECT_EQ(flight.round_trip(), 40ms);
}

// The shortest connect seen is the path's round trip: a later connection
// that waited in a queue doesn't make the link look farther.
TEST(FlightSize, TheShortestConnectIsTheRoundTrip) {
  FlightSize flight(kStreamsAtOnce, kMostStreamsAtOnce);
  flight.note(Clock::time_point{}, 1000, 40ms);
  flight.note(Clock::time_point{} + 1ms, 1000, 90ms);
  flight.note(Clock::time_point{} + 2ms, 1000, 0us);
  EXPECT_EQ(flight.round_trip(), 40ms);
}

}  // namespace
}  // namespace tolva::net
