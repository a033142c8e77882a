// The translated tables, one file a language.
#pragma once

#include "ui/texts.hpp"

namespace tolva::ui::lang {

extern const LanguageTable kEnglish;

}  // namespace tolva::ui::lang
