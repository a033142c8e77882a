#include "ui/core/texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace tolva::ui {
namespace {

TEST(Texts, ArgumentsGoInWhereTheirNamesStandAndNowhereElse) {
  struct Case {
    std::string_view pattern;
    std::string expected;
  };
  const Case cases[] = {
      {"Asking {server} for the newest Tolva\u2026", "Asking tolva.test for the newest Tolva\u2026"},
      {"{a} then {b}, {a} again", "1 then {server}, 1 again"},
      {"{unknown} stays", "{unknown} stays"},
      {"an open { brace", "an open { brace"},
      {"", ""},
      {"{a}{b}", "1{server}"},
  };
  for (const Case& c : cases) {
    // A value that looks like a placeholder is put in as it is.
    const std::string server = "tolva.test";
    const std::string shown = c.pattern.starts_with("Asking") ? format(c.pattern, {{"server", server}})
                                                              : format(c.pattern, {{"a", "1"}, {"b", "{server}"}});
    EXPECT_EQ(shown, c.expected) << c.pattern;
  }
}

TEST(Texts, EveryKeyHasItsOwnStableNameAndEnglishWords) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const Text key = static_cast<Text>(i);
    EXPECT_TRUE(names.insert(text_name(key)).second) << text_name(key);
    EXPECT_FALSE(english(key).empty()) << text_name(key);
  }
  EXPECT_EQ(english(Text::DownloadingLabel), "Downloading Tolva {version} \u2014 {done} of {total} MB");
  EXPECT_EQ(text_name(Text::WelcomeHeading), "welcome.heading");
}

// A translation that dropped or misspelt a placeholder would lose the server's
// name or a number; one that added a name would show it in braces.
TEST(Texts, EveryLanguageTranslatesEveryKeyOnceWithTheEnglishPlaceholders) {
  for (const LanguageTable& table : languages()) {
    std::set<Text> seen;
    for (const auto& [key, text] : table.texts) {
      EXPECT_TRUE(seen.insert(key).second) << table.tag << " " << text_name(key) << " twice";
      auto theirs = placeholders(text);
      auto ours = placeholders(english(key));
      std::ranges::sort(theirs);
      std::ranges::sort(ours);
      theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
      ours.erase(std::unique(ours.begin(), ours.end()), ours.end());
      EXPECT_EQ(theirs, ours) << table.tag << " " << text_name(key);
      EXPECT_FALSE(text.empty()) << table.tag << " " << text_name(key);
    }
    EXPECT_EQ(seen.size(), kTextCount) << table.tag << " misses keys";
  }
}

TEST(Texts, AnUnknownLanguageSpeaksEnglish) {
  set_language("xx");
  EXPECT_EQ(current_language(), "en");
  EXPECT_EQ(tr(Text::WelcomeHeading), "Welcome to Tolva");
  EXPECT_EQ(tr(Text::AdviceDiskFull, {{"needed", "120"}, {"free", "80"}}),
            "Tolva needs 120 MiB on this disk and 80 MiB are free: make room, or choose a folder on another disk, "
            "then try again.");
}

}  // namespace
}  // namespace tolva::ui
