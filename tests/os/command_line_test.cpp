#include "os/command_line.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tolva::os {
namespace {

using Args = std::vector<Argument>;

struct SplitCase {
  std::u16string line;
  std::u16string program;
  Args arguments;
};

TEST(SplitCommandLine, StandardRules) {
  const std::vector<SplitCase> cases = {
      {u"", u"", {}},
      {u"setup.exe", u"setup.exe", {}},
      {u"setup.exe   ", u"setup.exe", {}},
      {u"\"C:\\Program Files\\x.exe\" a", u"C:\\Program Files\\x.exe", {u"a"}},
      {u"C:\\My\" \"Dir\\x.exe a", u"C:\\My Dir\\x.exe", {u"a"}},
      {u"C:\\dir\\\"x.exe\" a", u"C:\\dir\\x.exe", {u"a"}},  // no escapes in the program name
      {u" leading", u"", {u"leading"}},
      {u"p a\tb  \t c", u"p", {u"a", u"b", u"c"}},
      {u"p \"a b\" c", u"p", {u"a b", u"c"}},
      {u"p \"\" x", u"p", {u"", u"x"}},
      {u"p \"", u"p", {u""}},
      {u"p a\\\\b", u"p", {u"a\\\\b"}},            // backslashes without a quote are literal
      {u"p a\\\\\"b c\"", u"p", {u"a\\b c"}},      // 2n backslashes + quote: n, quote switches
      {u"p a\\\\\\\"b", u"p", {u"a\\\"b"}},        // 2n+1 backslashes + quote: n and a literal quote
      {u"p \\\"", u"p", {u"\""}},
      {u"p \"a\"\"b\"", u"p", {u"a\"b"}},          // doubled quote inside quotes
      {u"p \"a\"\"\"", u"p", {u"a\""}},
      {u"p \"\"\"\"\"\"", u"p", {u"\"\""}},
      {u"p a\"b c\"d", u"p", {u"ab cd"}},
      {u"p \"C:\\dir\\\\\" x", u"p", {u"C:\\dir\\", u"x"}},
      {u"p --uninstall --remove-dir", u"p", {u"--uninstall", u"--remove-dir"}},
  };
  for (const auto& c : cases) {
    const SplitCommandLine split = split_command_line(c.line);
    EXPECT_EQ(split.program, c.program);
    EXPECT_EQ(split.arguments, c.arguments);
  }
}

TEST(BuildCommandLine, QuotesOnlyWhatNeedsIt) {
  const Args args = {u"plain", u"with space", u"", u"tab\there", u"q\"uote", u"trail\\", u"C:\\a b\\"};
  EXPECT_EQ(build_command_line(u"C:\\p.exe", args),
            u"\"C:\\p.exe\" plain \"with space\" \"\" \"tab\there\" \"q\\\"uote\" trail\\ \"C:\\a b\\\\\"");
}

// Random argument lists drawn from the characters that matter to the rules.
TEST(BuildCommandLine, SplitsBackIntoTheSameArguments) {
  std::mt19937 random(20261215);
  const std::u16string alphabet = u"ab \t\"\\\\\\-=_?\u00e9\u4e2d";
  std::uniform_int_distribution<std::size_t> count(0, 6), length(0, 8), pick(0, alphabet.size());
  for (int round = 0; round < 20000; ++round) {
    Args args(count(random));
    for (Argument& arg : args) {
      for (std::size_t i = length(random); i > 0; --i) {
        const std::size_t k = pick(random);
        // A lone surrogate now and then: arguments need not be valid Unicode.
        arg.push_back(k == alphabet.size() ? char16_t{0xD800} : alphabet[k]);
      }
    }
    const std::u16string line = build_command_line(u"C:\\Program Files\\Tolva\\Tolva.exe", args);
    const SplitCommandLine split = split_command_line(line);
    ASSERT_EQ(split.program, u"C:\\Program Files\\Tolva\\Tolva.exe");
    ASSERT_EQ(split.arguments, args) << "round " << round;
  }
}

}  // namespace
}  // namespace tolva::os
