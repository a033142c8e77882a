// The window's names for the one table of texts, which lives below every
// floor that shows a text so that the runs' failures can read it too.
#pragma once

#include "text/texts.hpp"

namespace tolva::ui {

using text::english;
using text::find_language;
using text::format;
using text::kTextCount;
using text::LanguageTable;
using text::languages;
using text::placeholders;
using text::set_language;
using text::current_language;
using text::Text;
using text::text_name;
using text::TextArg;
using text::tr;

}  // namespace tolva::ui
