// Every screen in every language, at every display scale the window is made
// for: each text and control measured against its room in the content
// rectangle, and against its neighbours. A translation that runs long fails
// here, not on a user's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/headless_window.hpp"
#include "install/early_release.hpp"
#include "ui/access/access_model.hpp"
#include "os/desktop.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/fonts.hpp"
#include "text/failure.hpp"
#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

using testing::HeadlessWindow;

// Less than this and a folder path shows too little of itself.
constexpr float kLeastFieldWidth = 240.0f;
// Rounding of glyph positions at fractional scales.
constexpr float kSlack = 0.5f;

struct Screen {
  std::string_view name;
  void (*arrange)(App& app);
};

void idle(App& app, RunMode mode) {
  app.mode = mode;
  app.status = {StatusKind::Idle, {}};
  app.other_account.reset();
  app.state->progress.bytes_in_all.store(0);
  app.state->clear_live_build();
  app.state->retries.store(0);
  app.state->early.reset();
}

// The release found before the button, with the longest figures it shows.
void release_found(App& app, RunMode mode) {
  idle(app, mode);
  install::FoundRelease found;
  found.live = {std::string(40, 'a'), "12.345.6789", 1, 0};
  found.files.total_size = 1048600000;
  app.state->early = std::make_shared<install::EarlyRelease>(install::InstallJob{}, std::move(found));
}

// A path as deep as a build's files go, and a system reason as long as
// Windows' longer ones.
constexpr std::string_view kLongPath =
    "C:\\Users\\alexandra.kowalczyk\\AppData\\Local\\Programs\\Tolva\\builds\\"
    "0123456789abcdef0123456789abcdef01234567.partial\\resources\\app\\node_modules\\package\\index.js";
constexpr std::string_view kLongReason =
    "The process cannot access the file because another process has locked a portion of the file.";

// Wide characters take about twice the room.
std::size_t room_taken(std::string_view text) {
  std::size_t room = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    room += byte >= 0xE3 ? 2 : 1;
  }
  return room;
}

// The longest failure the current language can show, its arguments at their
// longest: each run failure on its own, and each reason inside the sentence
// that carries it.
std::string longest_failure() {
  const std::vector<text::Arg> args = {
      text::arg("server", "tolva.example"),  text::arg("path", std::string(kLongPath)),
      text::arg("folder", std::string(kLongPath)), text::arg("reason", std::string(kLongReason)),
      text::arg("date", "2027-01-15"),       text::arg("status", "503"),
      text::arg("proxy", "proxy.corp.example:3128"), text::arg("detail", "invalid literal/lengths set"),
  };
  std::string longest;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const Text key = static_cast<Text>(i);
    text::Message message(key, args);
    if (text_name(key).starts_with("reason.")) {
      message = text::Message(Text::CouldntReach, {args[0], text::arg("reason", message)});
    } else if (!text_name(key).starts_with("failure.")) {
      continue;
    }
    std::string shown = message.shown();
    if (room_taken(shown) > room_taken(longest)) longest = std::move(shown);
  }
  return longest;
}

// The longest lines each screen can show: the download's label with its
// figures, a retry's line, the longest advice.
const Screen kScreens[] = {
    {"welcome", [](App& app) { idle(app, RunMode::Install); }},
    {"repair", [](App& app) { idle(app, RunMode::Repair); }},
    {"welcome, release found", [](App& app) { release_found(app, RunMode::Install); }},
    {"repair, release found", [](App& app) { release_found(app, RunMode::Repair); }},
    {"confirm uninstall", [](App& app) { idle(app, RunMode::Uninstall); }},
    {"asking, retrying",
     [](App& app) {
       idle(app, RunMode::Install);
       app.status = {StatusKind::Working, {}};
       app.state->next_attempt.store(2);
       app.state->attempts.store(3);
       app.state->retries.store(1);
     }},
    {"downloading, retrying",
     [](App& app) {
       idle(app, RunMode::Install);
       app.status = {StatusKind::Working, {}};
       app.state->publish_live_build({std::string(40, 'a'), "12.345.6789", 1, 0});
       app.state->progress.bytes_in_all.store(1048600000);
       app.state->progress.bytes_done.store(1048500000);
       app.state->next_attempt.store(3);
       app.state->attempts.store(3);
       app.state->retries.store(1);
     }},
    {"uninstalling",
     [](App& app) {
       idle(app, RunMode::Uninstall);
       app.status = {StatusKind::Working, {}};
     }},
    {"failure with advice",
     [](App& app) {
       idle(app, RunMode::Install);
       app.status = {StatusKind::Failed, "Couldn't reach tolva.example: the connection timed out.",
                     tr(Text::AdviceDiskFull, {{"needed", "12345"}, {"free", "1234"}})};
     }},
    {"longest failure", [](App& app) {
       idle(app, RunMode::Install);
       app.status = {StatusKind::Failed, longest_failure(), tr(Text::AdviceDiskFull, {{"needed", "12345"}, {"free", "1234"}})};
     }},
    {"uninstalled",
     [](App& app) {
       idle(app, RunMode::Uninstall);
       app.status = {StatusKind::Done, {}};
     }},
    {"other account, install",
     [](App& app) {
       idle(app, RunMode::Install);
       app.other_account = os::OtherAccount{"Administrator", "alexandra.kowalczyk"};
     }},
    {"other account, uninstall",
     [](App& app) {
       idle(app, RunMode::Uninstall);
       app.other_account = os::OtherAccount{"Administrator", "alexandra.kowalczyk"};
     }},
};

bool overlap(const ImRect& a, const ImRect& b) {
  return a.Min.x < b.Max.x - kSlack && b.Min.x < a.Max.x - kSlack && a.Min.y < b.Max.y - kSlack &&
         b.Min.y < a.Max.y - kSlack;
}

std::string where(const ImRect& r) {
  return "(" + std::to_string(r.Min.x) + ", " + std::to_string(r.Min.y) + ")-(" + std::to_string(r.Max.x) + ", " +
         std::to_string(r.Max.y) + ")";
}

App make_fit_app() {
  App app = make_app(RunStart{RunMode::Install, {}}, "https://tolva.example/", std::make_shared<SetupState>());
  app.options.folder_text = "C:\\Users\\alexandra.kowalczyk\\AppData\\Local\\Programs\\Tolva";
  app.options.fixed_folder = app.options.folder_text;
  app.actions.start_as_signed_in = [] { return std::expected<void, std::string>(); };
  return app;
}

TEST(Fit, EveryScreenInEveryLanguageFitsTheWindowAtEveryScale) {
  const ImRect content = content_rectangle(ImVec2(kWindowWidth, kWindowHeight));
  // The failure's message and advice scroll in their own area, which ends
  // above the buttons; they should not need to.
  const float message_bottom = content.Max.y - kControlHeight - 8.0f;
  for (const LanguageTable& language : languages()) {
    set_language(language.tag);
    HeadlessWindow window(make_fit_app());
    for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
      window.set_scale(scale);
      for (const Screen& screen : kScreens) {
        SCOPED_TRACE(std::string(language.tag) + ", " + std::string(screen.name) + ", scale " +
                     std::to_string(scale));
        screen.arrange(window.app());
        window.frames(3);
        const std::vector<AccessNode> nodes = accessible_nodes();
        ASSERT_FALSE(nodes.empty());
        const bool failure = window.app().status.kind == StatusKind::Failed;
        if (screen.name.ends_with("release found")) {
          EXPECT_TRUE(std::ranges::any_of(nodes, [](const AccessNode& node) {
            return node.name.find("12.345.6789") != std::string::npos;
          })) << "the release found is not on the screen";
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          const AccessNode& node = nodes[i];
          ImRect room = content;
          room.Expand(kSlack);
          EXPECT_TRUE(room.Contains(node.rect)) << node.name << " at " << where(node.rect);
          const bool in_message = failure && node.role == AccessRole::Text;
          if (in_message) {
            EXPECT_LE(node.rect.Max.y, message_bottom + kSlack) << node.name << " needs scrolling";
          }
          if (node.role == AccessRole::Edit) {
            EXPECT_GE(node.rect.GetWidth(), kLeastFieldWidth) << node.name;
          }
          for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            EXPECT_FALSE(overlap(node.rect, nodes[j].rect))
                << node.name << " at " << where(node.rect) << " overlaps " << nodes[j].name << " at "
                << where(nodes[j].rect);
          }
        }
      }
    }
  }
  set_language("en");
}

// Geist draws Latin and Cyrillic; Chinese, Japanese and Korean come from the
// system's fonts. Either way every character of the language is in the atlas
// from the first frame, so no screen shows a box or waits for a rebuild.
TEST(Fit, EveryCharacterOfTheLanguageHasAGlyphFromTheFirstFrame) {
  for (const LanguageTable& language : languages()) {
    SCOPED_TRACE(language.tag);
    set_language(language.tag);
    HeadlessWindow window(make_fit_app());
    window.frame();
    EXPECT_FALSE(fonts_need_rebuild());
    bool lacking = false;
    for (const auto& [key, text] : language.texts) {
      unsigned int c = 0;
      for (const char* at = text.data(); at < text.data() + text.size();) {
        const int length = ImTextCharFromUtf8(&c, at, text.data() + text.size());
        if (length <= 0) break;
        at += length;
        if (body_font()->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr ||
            heading_font()->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
          lacking = true;
          ADD_FAILURE() << "no glyph for U+" << std::hex << c << " in " << text_name(key);
          break;
        }
      }
      if (lacking) break;
    }
  }
  set_language("en");
}

}  // namespace
}  // namespace tolva::ui
