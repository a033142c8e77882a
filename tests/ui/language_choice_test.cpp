/*
 * Checks two lookups: which of Setup's languages wins for a user's preferred tags and an optional
 * requested one, and which numeric Windows locale id a language tag has. The first runs a table of
 * cases through choose_language, the second pins some ids and then walks languages(), so a
 * language added without an id fails.
 */
#include "ui/core/language_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

TEST(LanguageChoice, TheFirstPreferredLanguageSetupHasWinsTriedInFullThenByLanguage) {
  struct Case {
    std::vector<std::string> preferred;
    std::optional<std::string_view> asked;
    std::string_view chosen;
  };
  // A tag that matches nothing is passed over: "cy-GB" yields to "es-MX", which gives "es", and
  // alone it ends at "en". For Chinese a script in the tag outweighs the region, so "zh-Hans-HK"
  // gives "zh-Hans" while "zh-HK" gives "zh-Hant".
  const Case cases[] = {
      {{}, {}, "en"},
      {{"de-DE"}, {}, "de"},
      {{"de-CH", "fr-FR"}, {}, "de"},
      {{"pt-BR"}, {}, "pt-BR"},
      {{"pt-PT"}, {}, "pt-BR"},
      {{"pt"}, {}, "pt-BR"},
      {{"fr-CA", "en-US"}, {}, "fr"},
      {{"en-GB", "de-DE"}, {}, "en"},
      {{"cy-GB", "es-MX"}, {}, "es"},
      {{"cy-GB"}, {}, "en"},
      {{"nb-NO", "nl-BE"}, {}, "nl"},
      {{"sr-Latn-RS", "tr-TR"}, {}, "tr"},
      {{"it-IT"}, {}, "it"},
      {{"pl-PL"}, {}, "pl"},
      {{"ru-RU"}, {}, "ru"},
      {{"uk-UA"}, {}, "uk"},
      {{"JA-jp"}, {}, "ja"},
      {{"ko_KR"}, {}, "ko"},
      {{"zh-CN"}, {}, "zh-Hans"},
      {{"zh-SG"}, {}, "zh-Hans"},
      {{"zh"}, {}, "zh-Hans"},
      {{"zh-TW"}, {}, "zh-Hant"},
      {{"zh-HK"}, {}, "zh-Hant"},
      {{"zh-MO"}, {}, "zh-Hant"},
      {{"zh-Hant-HK"}, {}, "zh-Hant"},
      {{"zh-Hans-HK"}, {}, "zh-Hans"},
      // --lang comes first, and falls back as a preferred language does.
      {{"ru-RU"}, "uk", "uk"},
      {{"ru-RU"}, "de-AT", "de"},
      {{"ru-RU"}, "xx", "ru"},
      {{}, "xx", "en"},
      {{"de-DE"}, "en", "en"},
      {{}, "zh-TW", "zh-Hant"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& tag : c.preferred) shown += tag + " ";
    EXPECT_EQ(choose_language(c.preferred, c.asked), c.chosen) << shown << "asked " << c.asked.value_or("-");
  }
}

TEST(LanguageChoice, EveryLanguageHasTheLocaleIdPackageManagersRead) {
  EXPECT_EQ(windows_language_id("en"), 1033u);
  EXPECT_EQ(windows_language_id("de"), 1031u);
  EXPECT_EQ(windows_language_id("pt-BR"), 1046u);
  EXPECT_EQ(windows_language_id("zh-Hans"), 2052u);
  EXPECT_EQ(windows_language_id("zh-Hant"), 1028u);
  EXPECT_EQ(windows_language_id("ja"), 1041u);
  // Zero is the answer for an unknown tag, which is what gives the loop below its meaning.
  EXPECT_EQ(windows_language_id("xx"), 0u);
  for (const LanguageTable& table : languages()) EXPECT_NE(windows_language_id(table.tag), 0u) << table.tag;
  EXPECT_EQ(languages().size(), 15u);
}

}  // namespace
}  // namespace tolva::ui
