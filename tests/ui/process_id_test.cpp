/*
 * Pins the text form parse_process_id accepts: one optional plus sign, then ASCII digits alone,
 * with leading zeros allowed.
 */
#include "ui/core/process_id.hpp"

#include <gtest/gtest.h>

namespace tolva::ui {
namespace {

TEST(ParseProcessId, AcceptsDecimalThatFits32Bits) {
  // 4294967295 is the largest 32-bit value and 4294967296 the first refused; the long row of nines
  // overflows 64 bits too, so a wider sum that wraps would show.
  const std::vector<std::pair<std::u16string, std::optional<std::uint32_t>>> cases = {
      {u"1234", 1234},
      {u"+42", 42},
      {u"0", 0},
      {u"000017", 17},
      {u"4294967295", 4294967295u},
      {u"4294967296", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"", std::nullopt},
      {u"+", std::nullopt},
      {u"-", std::nullopt},
      {u"-1", std::nullopt},
      {u"++1", std::nullopt},
      {u" 1", std::nullopt},
      {u"1 ", std::nullopt},
      {u"12a", std::nullopt},
      {u"0x10", std::nullopt},
      {u"\uff11", std::nullopt},  // a full-width digit is not ASCII
      {std::u16string{u'1', char16_t{0xD800}}, std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_process_id(text), expected);
}

}  // namespace
}  // namespace tolva::ui
