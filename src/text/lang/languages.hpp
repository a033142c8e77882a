// The translated tables, one file a language.
#pragma once

#include "text/texts.hpp"

namespace tolva::text::lang {

// The extern is what lets a table be shared: a const at namespace scope is otherwise private to
// its own source file. Each defining file includes this header first, so its definition takes on
// the external linkage declared here.
extern const LanguageTable kEnglish;
extern const LanguageTable kGerman;
extern const LanguageTable kFrench;
extern const LanguageTable kSpanish;
extern const LanguageTable kPortugueseBrazil;
extern const LanguageTable kItalian;
extern const LanguageTable kDutch;
extern const LanguageTable kPolish;
extern const LanguageTable kTurkish;
extern const LanguageTable kRussian;
extern const LanguageTable kUkrainian;
extern const LanguageTable kJapanese;
extern const LanguageTable kChineseSimplified;
extern const LanguageTable kChineseTraditional;
extern const LanguageTable kKorean;

}  // namespace tolva::text::lang
