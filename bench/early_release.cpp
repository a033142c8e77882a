// From the button to the first piece, with the release asked for when the
// button is pressed and with the release found while the window waited: the
// same install, into a fresh folder each time, alternating. Prints one line
// a run and the medians.
//
//   early_release_bench BASE_URL WORK_FOLDER RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "install/early_release.hpp"
#include "install/install_run.hpp"
#include "os/shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the window's side of an install. The install counts its bytes in progress while
// one_install polls the same counters from the main thread. The live build and the removal
// hand-over are dropped, and cancel stays false because nothing here sets it.
class BenchContext final : public tolva::install::RunContext {
 public:
  tolva::download::ProgressCounters& progress_counters() override { return progress; }
  const std::atomic<bool>& cancel_flag() const override { return cancel; }
  void publish_live_build(tolva::list::LiveBuild) override {}
  void leave_removal(tolva::install::RemovalHandOver) override {}
  tolva::download::ProgressCounters progress;
  std::atomic<bool> cancel{false};
};

// Both times run from the same press, so done_ms includes first_piece_ms.
struct Timing {
  double first_piece_ms = 0;
  double done_ms = 0;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Wipes work, so no run finds files of the one before. A failed install ends the whole process
// with status 1, so the medians only ever cover complete runs.
Timing one_install(const std::string& base, const std::filesystem::path& work, bool early) {
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  // Lies inside work, so the next run's remove_all clears it too.
  tolva::os::set_shell_standin_root((work / "standin").string());
  auto context = std::make_shared<BenchContext>();
  tolva::install::InstallJob job{(work / "Tolva").string(), base, false, context};
  if (early) {
    job.early = tolva::install::start_early_release(job, {});
    // The person reads the screen meanwhile.
    while (!job.early->ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Timing timing;
  // Taken after the wait above, so the time the early lookup needs isn't counted.
  const auto pressed = Clock::now();
  std::expected<void, tolva::text::Failure> result;
  // Ends the polling below when an install fails before its first byte; bytes_done would then stay
  // 0 and the loop would never stop.
  std::atomic<bool> ended{false};
  std::thread run([&] {
    result = tolva::install::run_install(job);
    ended = true;
  });
  // A look every 200 microseconds, so the first piece is seen about 0.2 ms late at worst, plus any
  // scheduling delay.
  while (context->progress.bytes_done.load() == 0 && !ended.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  timing.first_piece_ms = ms_since(pressed);
  // result is a plain object written by the thread, so it may be read only after the join.
  run.join();
  timing.done_ms = ms_since(pressed);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().english().c_str());
    std::exit(1);
  }
  return timing;
}

// Sorts its own copy. Needs at least one value; for an even count it takes the upper middle, so 4
// values give the third smallest.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BASE_URL WORK_FOLDER RUNS\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const std::filesystem::path work = argv[2];
  const int runs = std::stoi(argv[3]);
  // Indexed by early: 0 holds the runs asked at the button, 1 those found before it.
  std::vector<double> first[2], done[2];
  for (int run = 0; run < runs; ++run) {
    for (const bool early : {false, true}) {
      const Timing t = one_install(base, work / "install", early);
      first[early].push_back(t.first_piece_ms);
      done[early].push_back(t.done_ms);
      std::printf("run %d %s: first piece %.1f ms, installed %.1f ms\n", run + 1,
                  early ? "found before the button" : "asked at the button", t.first_piece_ms, t.done_ms);
    }
  }
  std::printf("median asked at the button: first piece %.1f ms, installed %.1f ms\n", median(first[0]),
              median(done[0]));
  std::printf("median found before the button: first piece %.1f ms, installed %.1f ms\n", median(first[1]),
              median(done[1]));
  return 0;
}
