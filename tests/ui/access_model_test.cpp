// The window as assistive technology sees it: what each screen tells the
// accessibility model, and an install and an uninstall carried out by its
// requests alone (no mouse, no keys).
#include "ui/access/access_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/headless_window.hpp"
#include "support/temp_folder.hpp"
#include "ui/window/controls.hpp"
#include "ui/access/access_announcer.hpp"
#include "ui/window/install_controls.hpp"
#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

using testing::HeadlessWindow;
using Result = std::expected<void, std::string>;
using LaunchResult = std::expected<void, text::Message>;

// The app's actions write here through a reference, so a test declares its Runs before the window
// and lets it outlive the window. The desktop flag starts true, which makes a false prove that the
// job carried the cleared checkbox.
struct Runs {
  int installs = 0;
  int uninstalls = 0;
  std::string folder;
  bool desktop = true;
};

// Builds an app whose install, uninstall and launch only note the call or do nothing, and report
// success at once. An install takes its folder as the text of the edit field; the other modes get
// it through the run's start, as a folder that is already settled.
App make_access_app(RunMode mode, const std::string& folder, Runs& runs) {
  App app = make_app(RunStart{mode, mode == RunMode::Install ? std::string() : folder}, "https://127.0.0.1:9/",
                     std::make_shared<SetupState>());
  if (mode == RunMode::Install) app.options.folder_text = folder;
  app.actions.install = [&runs](const install::InstallJob& job) -> std::expected<void, text::Failure> {
    ++runs.installs;
    runs.folder = job.install_folder;
    runs.desktop = job.desktop_shortcut;
    return {};
  };
  app.actions.uninstall = [&runs](const install::UninstallJob&) -> std::expected<void, text::Failure> {
    ++runs.uninstalls;
    return {};
  };
  app.actions.launch = [](const std::string&) -> LaunchResult { return {}; };
  return app;
}

// Gives the first node with this role and exact name, or null. The pointer leads into the list
// made by the last frame, so it must be looked up again after each new frame; keep the id where
// something has to last longer.
const AccessNode* find(AccessRole role, std::string_view name) {
  for (const AccessNode& node : accessible_nodes()) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

// The tree as a screen reader would list it: "role name [state] = value".
std::string tree() {
  // Indexed by the value of AccessRole, so the words must stand in the order of that enum, with
  // one for each role a screen can show.
  static constexpr const char* kRoles[] = {"button", "checkbox", "edit", "progress", "heading", "text"};
  std::string out;
  for (const AccessNode& node : accessible_nodes()) {
    out += std::string(kRoles[static_cast<int>(node.role)]) + " \"" + node.name + "\"";
    // A checkbox shows its state either way and an edit its value even when empty, while focus and
    // read-only appear only when set.
    if (node.role == AccessRole::CheckBox) out += node.checked ? " checked" : " unchecked";
    if (node.focused) out += " focused";
    if (node.read_only) out += " read-only";
    if (node.role == AccessRole::Edit) out += " = \"" + node.value + "\"";
    out += "\n";
  }
  return out;
}

// Draws frames until the run is no longer Working or the window asks to close. Ten seconds is the
// limit, so a run that hangs ends in a failed check and not in a test that never returns. Called
// before the status has become Working, it draws one frame and returns, so the request that starts
// the run needs its frame first.
void frames_until_settled(HeadlessWindow& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window.app().status.kind == StatusKind::Working && !window.app().close_requested &&
         std::chrono::steady_clock::now() < deadline) {
    window.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more frame, so that the nodes show the status that ended the loop.
  window.frame();
}

TEST(Accessibility, TheWelcomeScreenDescribesEveryControl) {
  Runs runs;
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  HeadlessWindow window(make_access_app(RunMode::Install, folder, runs));
  window.frames(2);
  // The whole list is compared as one string, so a missing, extra or reordered control fails as
  // well as a wrong name.
  EXPECT_EQ(tree(), "heading \"Welcome to Tolva\"\n"
                    "text \"A shared workspace for coding agents. Setup downloads the newest Tolva from "
                    "127.0.0.1:9 and gets it ready.\"\n"
                    "edit \"Install in\" = \"" + folder + "\"\n"
                    "button \"Change…\"\n"
                    "checkbox \"Add a desktop shortcut\" checked\n"
                    "button \"Install Tolva\" focused\n")  // the default, focused as the screen opens
      << tree();
  const AccessNode* heading = find(AccessRole::Heading, "Welcome to Tolva");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->heading_level, 1);
  const AccessNode* install = find(AccessRole::Button, "Install Tolva");
  ASSERT_TRUE(install);
  EXPECT_TRUE(install->focusable && install->enabled);
  // The button's lower right corner must meet that of the content area in a window of 768 by 640.
  EXPECT_EQ(install->rect.Max, content_rectangle(ImVec2(768, 640)).Max);

  // Focus as the keyboard moves it.
  window.press(testing::kTabKey);
  window.frame();
  const AccessNode* field = find(AccessRole::Edit, "Install in");
  install = find(AccessRole::Button, "Install Tolva");
  ASSERT_TRUE(field && install) << tree();
  EXPECT_TRUE(field->focused);
  EXPECT_FALSE(install->focused);
}

// Assistive technology reads the window in the language Setup speaks: the
// names, the progress's words and the pieces put into them.
TEST(Accessibility, NamesAreInTheChosenLanguage) {
  Runs runs;
  // The language belongs to no window, so it is set before the window is made and holds for
  // whatever is drawn after it.
  set_language("de");
  {
    HeadlessWindow window(make_access_app(RunMode::Install, "C:\\Tolva", runs));
    window.frames(2);
    EXPECT_EQ(tree(),
              "heading \"Willkommen bei Tolva\"\n"
              "text \"Ein gemeinsamer Arbeitsplatz für Coding-Agenten. Setup lädt das neueste Tolva von 127.0.0.1:9 "
              "herunter und richtet es ein.\"\n"
              "edit \"Installieren in\" = \"C:\\Tolva\"\n"
              "button \"Ändern…\"\n"
              "checkbox \"Verknüpfung auf dem Desktop anlegen\" checked\n"
              "button \"Tolva installieren\" focused\n");
    // Status and figures are set by hand, so the working screen appears without an install being
    // run.
    window.app().status.kind = StatusKind::Working;
    window.app().state->publish_live_build({std::string(40, 'a'), "3.1.0"});
    window.app().state->progress.bytes_in_all = 4'000'000;
    // 1,000,000 of 4,000,000 bytes is 25 %, and in the label 1,0 of 4,0 MB, with the decimal comma
    // and the space before the percent sign that German uses.
    window.app().state->progress.bytes_done = 1'000'000;
    window.frame();
    const AccessNode* bar = find(AccessRole::ProgressBar, "Downloadfortschritt");
    ASSERT_TRUE(bar) << tree();
    EXPECT_EQ(progress_words(*bar), "Downloadfortschritt 25 %");
    EXPECT_TRUE(find(AccessRole::Text, "Tolva 3.1.0 wird heruntergeladen – 1,0 von 4,0 MB")) << tree();
  }
  set_language("ja");
  {
    HeadlessWindow window(make_access_app(RunMode::Uninstall, "C:\\Tolva", runs));
    window.frames(2);
    EXPECT_TRUE(find(AccessRole::Heading, "Tolva をアンインストールしますか？")) << tree();
    EXPECT_TRUE(find(AccessRole::Button, "アンインストール")) << tree();
    EXPECT_TRUE(find(AccessRole::Button, "Tolva を残す")) << tree();
  }
  // The other tests find controls by their English names.
  set_language("en");
}

TEST(Accessibility, InstallsByRequestsAlone) {
  Runs runs;
  testing::TempFolder root;
  // The folder starts empty, so the path checked below can only have come from the request.
  HeadlessWindow window(make_access_app(RunMode::Install, "", runs));
  window.frames(2);
  const std::uint64_t welcome = access_structure_version();
  const std::string folder = (root.path() / "Chosen" / "Tolva").string();
  const AccessNode* field = find(AccessRole::Edit, "Install in");
  const AccessNode* shortcut = find(AccessRole::CheckBox, "Add a desktop shortcut");
  ASSERT_TRUE(field && shortcut) << tree();
  // A true answer means the request was accepted; the control changes in the next frame. Both
  // requests are made before that frame, which carries out the two together.
  ASSERT_TRUE(request_access_action({field->id, AccessAction::SetValue, folder}));
  ASSERT_TRUE(request_access_action({shortcut->id, AccessAction::Toggle}));
  window.frame();
  // A frame makes the nodes afresh: found again.
  field = find(AccessRole::Edit, "Install in");
  shortcut = find(AccessRole::CheckBox, "Add a desktop shortcut");
  ASSERT_TRUE(field && shortcut) << tree();
  EXPECT_EQ(field->value, folder);
  EXPECT_FALSE(shortcut->checked);
  // Requests a control can't carry out are refused, not queued.
  const AccessNode* install = find(AccessRole::Button, "Install Tolva");
  const AccessNode* heading = find(AccessRole::Heading, "Welcome to Tolva");
  ASSERT_TRUE(install && heading) << tree();
  // A button can't be toggled, a heading can't be invoked, and the last id belongs to no control
  // on the screen.
  EXPECT_FALSE(request_access_action({install->id, AccessAction::Toggle}));
  EXPECT_FALSE(request_access_action({heading->id, AccessAction::Invoke}));
  EXPECT_FALSE(request_access_action({12345, AccessAction::Invoke}));

  ASSERT_TRUE(request_access_action({install->id, AccessAction::Invoke}));
  // These frames carry out the request. Without them the status would not be Working yet and the
  // wait below would end at once.
  window.frames(2);
  EXPECT_NE(access_structure_version(), welcome);  // the screen changed
  frames_until_settled(window);
  EXPECT_EQ(runs.installs, 1);
  // The job itself must hold the folder and the cleared checkbox, which shows that the requests
  // reached the app's options and not just the drawn controls.
  EXPECT_EQ(runs.folder, folder);
  EXPECT_FALSE(runs.desktop);
}

TEST(Accessibility, ProgressIsAValueWithItsOwnId) {
  Runs runs;
  HeadlessWindow window(make_access_app(RunMode::Install, "/x/Tolva", runs));
  window.app().status.kind = StatusKind::Working;
  window.app().state->progress.bytes_in_all = 1000;
  // Against the total of 1000 these give 0, 0.25 and 1, so both ends of the range are covered. The
  // bar takes up each figure only when a frame is drawn.
  for (const std::uint64_t done : {0u, 250u, 1000u}) {
    window.app().state->progress.bytes_done = done;
    window.frame();
    const AccessNode* bar = find(AccessRole::ProgressBar, "Download progress");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->automation_id, "download-progress");
    EXPECT_FLOAT_EQ(bar->range_value, static_cast<float>(done) / 1000.0f);
  }
}

// The download figures change every frame; the label is still the same
// element, renamed, and the screen's structure stands.
TEST(Accessibility, AChangingLabelIsTheSameElementRenamed) {
  Runs runs;
  HeadlessWindow window(make_access_app(RunMode::Install, "/x/Tolva", runs));
  window.app().status.kind = StatusKind::Working;
  window.app().state->publish_live_build({std::string(40, 'a'), "3.1.0"});
  window.app().state->progress.bytes_in_all = 4'000'000;
  window.app().state->progress.bytes_done = 1'000'000;
  window.frames(2);
  // Taken once the working screen is up, so that its own arrival is not counted as a change.
  const std::uint64_t version = access_structure_version();
  const AccessNode* label = find(AccessRole::Text, "Downloading Tolva 3.1.0 — 1.0 of 4.0 MB");
  ASSERT_TRUE(label) << tree();
  // Copied, because the next frame replaces the node that the label points to.
  const ImGuiID id = label->id;

  window.app().state->progress.bytes_done = 2'000'000;
  window.frame();
  label = find(AccessRole::Text, "Downloading Tolva 3.1.0 — 2.0 of 4.0 MB");
  ASSERT_TRUE(label) << tree();
  EXPECT_EQ(label->id, id);
  // New words alone must leave the version as it was, or each download figure would look like a
  // new screen.
  EXPECT_EQ(access_structure_version(), version);

  // Another screen is another structure.
  window.app().status = {StatusKind::Failed, "Couldn't reach 127.0.0.1:9."};
  window.frame();
  EXPECT_NE(access_structure_version(), version);
}

TEST(Accessibility, RepairsFolderIsReadOnlyAndUninstallIsConfirmedByRequest) {
  Runs runs;
  testing::TempFolder root;
  {
    // Has its own block, so this window is gone before the next one is made.
    HeadlessWindow window(make_access_app(RunMode::Repair, root.string(), runs));
    window.frames(2);
    const AccessNode* field = find(AccessRole::Edit, "Install in");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->read_only);
    // The refusal comes at the request, before any frame, so the folder of an existing install
    // can't be changed this way.
    EXPECT_FALSE(request_access_action({field->id, AccessAction::SetValue, "/elsewhere"}));
  }
  HeadlessWindow window(make_access_app(RunMode::Uninstall, root.string(), runs));
  window.frames(2);
  const AccessNode* keep = find(AccessRole::Button, "Keep Tolva");
  const AccessNode* uninstall = find(AccessRole::Button, "Uninstall");
  ASSERT_TRUE(keep && uninstall);
  // Read left to right, as the row shows them, though drawn from its right end.
  EXPECT_LT(keep->rect.Min.x, uninstall->rect.Min.x);
  // Both pointers lead into the same list, so the lower address is the node that is read first.
  EXPECT_LT(keep, uninstall);
  ASSERT_TRUE(request_access_action({uninstall->id, AccessAction::Invoke}));
  // Carries out the request, so that the wait below starts after the uninstall has begun.
  window.frame();
  frames_until_settled(window);
  EXPECT_EQ(runs.uninstalls, 1);
}

}  // namespace
}  // namespace tolva::ui
