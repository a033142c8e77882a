#include "ui/core/worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "os/process.hpp"
#include "support/stand_in.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"
#include "ui/core/setup_state.hpp"
#include "ui/core/wind_down.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// Polls as the window does, once a frame, until the worker is collected.
WorkerOutcome collect(WorkerSlot& slot) {
  for (int frame = 0; frame < 1000; ++frame) {
    if (auto outcome = slot.collect_if_ended()) return std::move(*outcome);
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "the worker never ended";
  return {};
}

TEST(WorkerSlot, NothingToCollectWhileItRunsOrWhenEmpty) {
  WorkerSlot slot;
  EXPECT_FALSE(slot.collect_if_ended());
  std::promise<void> go;
  slot.start([ready = go.get_future().share()]() -> std::expected<void, text::Failure> {
    ready.wait();
    return {};
  });
  EXPECT_FALSE(slot.collect_if_ended());
  go.set_value();
  EXPECT_EQ(collect(slot).failure(), std::nullopt);
  EXPECT_FALSE(slot.collect_if_ended());  // collected once only
}

TEST(WorkerSlot, OutcomesAsTheWindowShowsThem) {
  WorkerSlot slot;
  slot.start([]() -> std::expected<void, text::Failure> { return std::unexpected(text::failure(text::Row::Unreachable, "Couldn't reach x: y.")); });
  EXPECT_EQ(collect(slot).failure(), "Couldn't reach x: y.");

  // An exception ends the worker, not the process, and a new run works after it.
  slot.start([]() -> std::expected<void, text::Failure> { throw std::runtime_error("bug"); });
  EXPECT_EQ(collect(slot).failure(), "Setup ran into a problem it didn't expect.");
  slot.start([]() -> std::expected<void, text::Failure> { return {}; });
  EXPECT_EQ(collect(slot).failure(), std::nullopt);
}

TEST(WindDown, CancelsWaitsAndStartsNoCleanupWithoutAHandOver) {
  SetupState state;
  std::atomic<bool> saw_cancel{false};
  state.worker.start([&]() -> std::expected<void, text::Failure> {
    while (!state.cancel) std::this_thread::sleep_for(1ms);
    saw_cancel = true;
    return std::unexpected(text::failure(text::Row::Cancelled, "Setup was cancelled."));
  });
  wind_down_state(state);
  EXPECT_TRUE(saw_cancel);  // waited for the worker to see the flag and end
  EXPECT_FALSE(state.worker.collect_if_ended());
}

TEST(WindDown, StartsTheCleanupCopyAfterTheUninstallEnded) {
  testing::TempFolder temp;
  const auto copy = temp.path() / "tolva-uninstall.exe";
  testing::place_stand_in(copy);
  SetupState state;
  const std::string folder = (temp.path() / "My Tolva").string();
  state.worker.start([&]() -> std::expected<void, text::Failure> {
    // Still running when the window goes: it hands over only once told to stop.
    (void)testing::wait_until([&] { return state.cancel.load(); });
    state.leave_removal(RemovalHandOver{copy.string(), folder});
    return {};
  });
  wind_down_state(state);
  const auto record = testing::wait_for_stand_in(copy);
  ASSERT_TRUE(record.ran);
  const auto handle = os::own_process_wait_handle();
  ASSERT_TRUE(handle);
  EXPECT_EQ(record.arguments, (std::vector<std::string>{"--remove-dir", folder, "--wait-pid",
                                                        std::to_string(os::current_process_id()), "--wait-handle",
                                                        std::to_string(*handle)}));
  // Inherited: the copy can wait on this process itself, not on an id.
  EXPECT_EQ(record.wait_handle, "names the process");
  // Not the uninstaller's own, which may lie inside the folder to remove.
  EXPECT_EQ(fs::path(record.working_folder), copy.parent_path());
}

}  // namespace
}  // namespace tolva::ui
