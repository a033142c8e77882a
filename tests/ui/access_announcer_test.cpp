// What the window tells assistive technology between two frames: worked out
// from the accessibility model alone, so both platform interfaces say the
// same thing.
#include "ui/access/access_announcer.hpp"

#include <gtest/gtest.h>

namespace tolva::ui {
namespace {

// Heading and text carry ids 1 and 2 on each screen built here, so two frames of one screen differ
// only in what the arguments change.
AccessNode heading(std::string words) {
  return {.id = 1, .role = AccessRole::Heading, .name = std::move(words), .heading_level = 1};
}
AccessNode text(std::string words) { return {.id = 2, .role = AccessRole::Text, .name = std::move(words)}; }
AccessNode button(ImGuiID id, std::string label, bool focused = false) {
  return {.id = id, .role = AccessRole::Button, .name = std::move(label), .focusable = true, .focused = focused};
}
AccessNode bar(float fraction) {
  return {.id = 9, .role = AccessRole::ProgressBar, .name = "Download progress", .range_value = fraction};
}

// The tests name changes by place in this list: 0 heading, 1 text, 2 edit, 3 checkbox, 4 button. A
// node put in between shifts the expected numbers. Each argument alters one node, which lets a
// test change one thing at a time.
std::vector<AccessNode> welcome(bool checked = true, std::string folder = "C:\\Tolva", bool button_focused = false) {
  return {heading("Welcome to Tolva"), text("Setup downloads the newest Tolva."),
          {.id = 5, .role = AccessRole::Edit, .name = "Install in", .value = std::move(folder), .focusable = true},
          {.id = 6, .role = AccessRole::CheckBox, .name = "Add a desktop shortcut", .focusable = true,
           .checked = checked},
          button(7, "Install Tolva", button_focused)};
}

// Here the label is at place 1 and the bar at place 2.
std::vector<AccessNode> progress(float fraction, std::string label = "Asking for the newest Tolva…") {
  return {heading("Moving in…"), text(std::move(label)), bar(fraction)};
}

TEST(AccessAnnouncer, ANewScreenReadsItsHeadingAndMessage) {
  AccessAnnouncer announcer;
  // With no earlier frame to compare against, the first one counts as a new structure. Only
  // heading and text are read, joined by a line break; the edit, checkbox and button stay out of
  // the announcement.
  AccessChanges first = announcer.after_frame(welcome());
  EXPECT_TRUE(first.structure);
  EXPECT_EQ(first.announcement, "Welcome to Tolva\nSetup downloads the newest Tolva.");
  EXPECT_EQ(first.announced, (std::vector<std::size_t>{0, 1}));

  // The same screen again says nothing.
  AccessChanges again = announcer.after_frame(welcome());
  EXPECT_FALSE(again.structure);
  EXPECT_EQ(again.announcement, "");
  EXPECT_TRUE(again.announced.empty() && again.renamed.empty() && again.edited.empty());

  // A failure reads its message with the heading.
  const std::vector<AccessNode> failure = {heading("That didn't work"), text("Couldn't reach 127.0.0.1:9."),
                                           button(3, "Close"), button(4, "Try again")};
  AccessChanges failed = announcer.after_frame(failure);
  EXPECT_TRUE(failed.structure);
  EXPECT_EQ(failed.announcement, "That didn't work\nCouldn't reach 127.0.0.1:9.");
}

// The line that says Setup is still trying is read once when it comes up
// and once more for each new attempt, never at every frame.
TEST(AccessAnnouncer, AStatusThatComesUpIsReadOnce) {
  AccessAnnouncer announcer;
  // This frame uses up the new screen's own announcement, so the steps below hear only the status
  // line.
  announcer.after_frame(progress(0.0f));
  // The status goes between label and bar and keeps id 3 whatever its words. It is marked live,
  // unlike the label, whose new words are reported as a rename and not read out.
  const auto with_status = [](std::string words) {
    std::vector<AccessNode> nodes = progress(0.0f);
    nodes.insert(nodes.begin() + 2, {.id = 3, .role = AccessRole::Text, .name = std::move(words), .live = true});
    return nodes;
  };
  const std::string waiting = "Still waiting for 127.0.0.1\u2026";
  const std::string retrying = waiting + " trying again (2 of 3)";
  struct Step {
    std::vector<AccessNode> nodes;
    std::string said;
  };
  // One announcer takes the steps in order, each compared with the frame before. The line is read
  // when it appears and when its words change, and its going is silent. In the last step it comes
  // back with words already read in the first, and is read again.
  const Step steps[] = {
      {with_status(waiting), waiting}, {with_status(waiting), ""},     {with_status(retrying), retrying},
      {with_status(retrying), ""},     {progress(0.0f), ""},           {with_status(waiting), waiting},
  };
  for (const Step& step : steps) EXPECT_EQ(announcer.after_frame(step.nodes).announcement, step.said);
}

TEST(AccessAnnouncer, ChangesInPlaceAreNamedByKind) {
  AccessAnnouncer announcer;
  announcer.after_frame(welcome());
  // Only the checkbox differs from the frame before, so place 3 is expected under toggled and
  // nothing under edited.
  AccessChanges flipped = announcer.after_frame(welcome(false));
  EXPECT_EQ(flipped.toggled, (std::vector<std::size_t>{3}));
  EXPECT_TRUE(flipped.edited.empty());
  // The checkbox stays false here, and the folder stays changed below, so that each frame brings a
  // single new difference.
  AccessChanges typed = announcer.after_frame(welcome(false, "D:\\Apps\\Tolva"));
  EXPECT_EQ(typed.edited, (std::vector<std::size_t>{2}));
  EXPECT_FALSE(typed.structure);
  AccessChanges focused = announcer.after_frame(welcome(false, "D:\\Apps\\Tolva", true));
  EXPECT_EQ(focused.focus, std::optional<std::size_t>(4));
  // Focus that stays put is not news.
  EXPECT_FALSE(announcer.after_frame(welcome(false, "D:\\Apps\\Tolva", true)).focus);
}

TEST(AccessAnnouncer, ProgressIsReadAtEachTenthAndTheLabelIsRenamed) {
  AccessAnnouncer announcer;
  AccessChanges start = announcer.after_frame(progress(0.0f));
  EXPECT_EQ(start.announcement, "Moving in…\nAsking for the newest Tolva…");
  // The bar of a new screen is reported as progressed, though no percentage is read with the
  // heading and label.
  EXPECT_EQ(start.progressed, (std::vector<std::size_t>{2}));

  struct Step {
    float fraction;
    const char* label;
    const char* said;  // empty: nothing read out
  };
  // What counts is the tenth reached: 0.099 is still in tenth 0, 0.10 enters tenth 1 and 0.15
  // stays in it. From there 0.47 enters tenth 4 and is read as the true 47%, not as 40%.
  const Step steps[] = {
      {0.05f, "1 of 20 MB", ""},
      {0.099f, "2 of 20 MB", ""},
      {0.10f, "2 of 20 MB", "Download progress 10%"},
      {0.15f, "3 of 20 MB", ""},
      {0.47f, "9 of 20 MB", "Download progress 47%"},  // a jump over tenths is read once
      {1.0f, "20 of 20 MB", "Download progress 100%"},
      {1.0f, "20 of 20 MB", ""},
  };
  std::string label = "Asking for the newest Tolva…";
  for (const Step& step : steps) {
    AccessChanges changes = announcer.after_frame(progress(step.fraction, step.label));
    EXPECT_FALSE(changes.structure) << step.fraction;
    EXPECT_EQ(changes.announcement, step.said) << step.fraction;
    // The bar is listed only in the steps that are read out, so 0.15 moves it without an entry.
    EXPECT_EQ(changes.progressed.size(), std::string(step.said).empty() ? 0u : 1u) << step.fraction;
    // The label has its own rule, apart from the tenths: place 1 is listed whenever the words
    // differ from the last frame's. From 0.099 to 0.10 they stay "2 of 20 MB", so a percentage is
    // read with no rename.
    EXPECT_EQ(changes.renamed, label == step.label ? std::vector<std::size_t>{} : std::vector<std::size_t>{1})
        << step.fraction;
    label = step.label;
  }

  // A later run starts the count again.
  announcer.after_frame(welcome());
  // The earlier run ended at 100%, so 20% would stay unread if the highest tenth were carried
  // over.
  announcer.after_frame(progress(0.0f));
  EXPECT_EQ(announcer.after_frame(progress(0.2f)).announcement, "Download progress 20%");
}

}  // namespace
}  // namespace tolva::ui
