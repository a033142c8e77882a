#include "ui/core/progress_label.hpp"
#include "ui/core/progress_watch.hpp"

#include <gtest/gtest.h>

namespace tolva::ui {
namespace {

const std::string kBuild = "1a2b3c4d5e6f1a2b3c4d5e6f1a2b3c4d5e6f1a2b";

TEST(VersionLabel, UnversionedBuildsNameTheirId) {
  EXPECT_EQ(version_label({kBuild, "1.4.0"}), "1.4.0");
  EXPECT_EQ(version_label({kBuild, "0.0.0"}), "0.0.0 (1a2b3c4)");
  EXPECT_EQ(version_label({kBuild, "0.0.1"}), "0.0.1");
}

TEST(ProgressLabel, AskingUntilTheDownloadHasStarted) {
  SetupState state;
  const std::string asking = "Asking releases.example for the newest Tolva\u2026";
  EXPECT_EQ(progress_label(state, "releases.example"), asking);
  state.publish_live_build({kBuild, "2.0.0"});
  EXPECT_EQ(progress_label(state, "releases.example"), asking);  // nothing to download yet
  state.progress.bytes_in_all = 400000000;
  // Megabytes are decimal, rounded to one place: 123456789 bytes is 123.456789 MB, shown as 123.5.
  state.progress.bytes_done = 123456789;
  EXPECT_EQ(progress_label(state, "releases.example"), "Downloading Tolva 2.0.0 \u2014 123.5 of 400.0 MB");
  state.progress.bytes_in_all = 1048576000;
  state.progress.bytes_done = 0;
  EXPECT_EQ(progress_label(state, "x"), "Downloading Tolva 2.0.0 \u2014 0.0 of 1048.6 MB");
  state.clear_live_build();
  EXPECT_EQ(progress_label(state, "x"), "Asking x for the newest Tolva\u2026");
}

}  // namespace
}  // namespace tolva::ui

namespace tolva::ui {
namespace {

// The line under the label through one run's history, at the times the
// window's clock gives: waiting, a retry, the download and a stall.
TEST(ProgressWatch, SaysWhenItWaitsRetriesProgressesAndStalls) {
  ProgressWatch watch;
  watch.restart(100.0, 4);  // retries of an earlier run don't count
  struct Step {
    double now;
    std::uint64_t done;
    std::uint64_t in_all;
    std::uint64_t retries;
    int next_attempt;
    std::string line;
    bool waiting;
  };
  const std::string still = "Still waiting for releases.example\u2026";
  const Step steps[] = {
      {100.0, 0, 0, 4, 0, "", false},
      {102.9, 0, 0, 4, 0, "", false},
      {103.0, 0, 0, 4, 0, still, true},
      {104.0, 0, 0, 5, 2, still + " trying again (2 of 3)", true},
      {130.0, 0, 0, 6, 3, still + " trying again (3 of 3)", true},
      // The download starts: the share at once, the time left once steady.
      {131.0, 0, 1000, 6, 3, "0%", false},
      {132.0, 100, 1000, 6, 3, "10%", false},
      {133.0, 200, 1000, 6, 3, "20%", false},
      {134.0, 300, 1000, 6, 3, "30%", false},
      {135.0, 400, 1000, 6, 3, "40% \u2014 about 10 seconds left", false},  // 600 bytes at 100 a second
      // No bytes for a while: the rate over the last five seconds falls.
      {137.9, 400, 1000, 6, 3, "40% \u2014 about 15 seconds left", false},
      {138.0, 400, 1000, 6, 3, "Waiting for the server\u2026", true},
      // A piece retried, then the bytes again.
      {139.0, 400, 1000, 7, 2, still + " trying again (2 of 3)", true},
      {140.0, 450, 1000, 7, 2, "45% \u2014 about 1", false},
  };
  for (const Step& s : steps) {
    watch.observe({.now = s.now, .done = s.done, .in_all = s.in_all, .retries = s.retries,
                   .next_attempt = s.next_attempt, .attempts = 3});
    const std::string line = watch.line("releases.example");
    if (s.line.ends_with("about 1")) {
      // The rate over the last seconds includes the stall: a slower figure.
      EXPECT_TRUE(line.starts_with("45% \u2014 about ")) << line;
    } else {
      EXPECT_EQ(line, s.line) << "at " << s.now;
    }
    EXPECT_EQ(watch.waiting(), s.waiting) << "at " << s.now;
  }
}

TEST(ProgressWatch, TimeLeftInWords) {
  const std::pair<double, std::string> cases[] = {
      {0.4, "about 5 seconds left"},   {3, "about 5 seconds left"},    {44, "about 45 seconds left"},
      {58, "about a minute left"},     {89, "about a minute left"},    {130, "about 2 minutes left"},
      {89 * 60, "about 89 minutes left"}, {3 * 3600 + 100, "about 3 hours left"},
  };
  for (const auto& [seconds, words] : cases) EXPECT_EQ(time_left_words(seconds), words) << seconds;
}

}  // namespace
}  // namespace tolva::ui
