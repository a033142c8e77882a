/*
 * Checks the conversions between UTF-8 and UTF-16: the strict ones refuse malformed input, while
 * the lossy one puts U+FFFD in its place.
 */
#include "os/text.hpp"

#include <gtest/gtest.h>

namespace tolva::os {
namespace {

TEST(Utf8, RefusesMalformedSequences) {
  // In order: two overlong forms of "/", the surrogate U+D800, U+110000 just past the last code
  // point, a lone continuation byte, a sequence cut short, and a five-byte form.
  for (const std::string bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82",
                                "\xF8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(utf8_to_utf16(bad)) << bad.size();
  }
}

TEST(Utf16, RoundTripsAndFlagsLoneSurrogates) {
  const std::string text = "Tolva \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  const auto wide = utf8_to_utf16(text);
  ASSERT_TRUE(wide);
  // Six units for "Tolva ", one for each of the next two characters and a surrogate pair for the
  // last: 6 + 1 + 1 + 2.
  EXPECT_EQ(wide->size(), 10u);
  EXPECT_EQ(utf16_to_utf8(*wide), text);

  const std::u16string lone = {u'a', 0xD800, u'b'};
  EXPECT_FALSE(utf16_to_utf8(lone));
  // The literal is split because a hex escape takes as many hex digits as follow, and "b" is one.
  EXPECT_EQ(utf16_to_utf8_lossy(lone), "a\xEF\xBF\xBD" "b");
  // A low surrogate before a high one is no pair, so each is replaced on its own.
  const std::u16string reversed = {0xDC00, 0xD800};
  EXPECT_EQ(utf16_to_utf8_lossy(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolva::os
