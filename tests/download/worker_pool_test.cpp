#include "download/worker_pool.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolva::download {
namespace {

// Workers that start others while they run: join waits for every one of
// them, those started last too, and no more start than were asked for.
TEST(GrowingWorkers, WorkersStartedByWorkersAreWaitedForToo) {
  FirstError first_error;
  std::atomic<int> ran{0};
  std::function<void()> body;
  GrowingWorkers workers(first_error);
  body = [&] {
    const int me = ++ran;
    workers.grow_to(std::min(me * 2, 20), body);
  };
  workers.grow_to(1, body);
  workers.join();
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(workers.started(), 20);
  EXPECT_FALSE(first_error.is_set());
}

TEST(GrowingWorkers, AWorkerThatThrowsEndsThePhaseInOneAfterTheOthers) {
  FirstError first_error;
  std::atomic<int> ran{0};
  GrowingWorkers workers(first_error);
  workers.grow_to(4, [&] {
    if (++ran == 2) throw std::logic_error("bad");
  });
  EXPECT_THROW(workers.join(), std::runtime_error);
  EXPECT_EQ(ran, 4);
  EXPECT_TRUE(first_error.is_set());
}

}  // namespace
}  // namespace tolva::download
