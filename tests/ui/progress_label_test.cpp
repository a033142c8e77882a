/*
 * Pins two pieces of window text. The version label adds the first seven characters of the build
 * id for 0.0.0 and leaves 0.0.1 and 1.4.0 bare. The progress label keeps asking until there is
 * both a live build and a total size.
 */
#include "ui/progress_label.hpp"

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
