#include "os/command_line.hpp"

namespace tolva::os {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kTab = u'\t';
constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

bool is_blank(char16_t c) { return c == kSpace || c == kTab; }

}  // namespace

SplitCommandLine split_command_line(std::u16string_view line) {
  SplitCommandLine result;
  std::size_t i = 0;

  // The program name knows no escapes: quotes only switch quoting on and off.
  for (bool in_quotes = false; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == kQuote) {
      in_quotes = !in_quotes;
    } else if (is_blank(c) && !in_quotes) {
      break;
    } else {
      result.program.push_back(c);
    }
  }
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i == line.size()) return result;

  Argument current;
  bool in_quotes = false;
  bool quoted = false;  // a pair of quotes makes an argument even when empty
  while (i < line.size()) {
    const char16_t c = line[i];
    if (is_blank(c) && !in_quotes) {
      result.arguments.push_back(std::move(current));
      current.clear();
      quoted = false;
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i == line.size()) return result;
    } else if (c == kBackslash) {
      std::size_t run = 0;
      while (i < line.size() && line[i] == kBackslash) ++run, ++i;
      if (i < line.size() && line[i] == kQuote) {
        current.append(run / 2, kBackslash);
        // An odd run escapes the quote; an even one leaves it to switch quoting.
        if (run % 2 == 1) current.push_back(kQuote), ++i;
      } else {
        current.append(run, kBackslash);
      }
    } else if (c == kQuote) {
      ++i;
      quoted = true;
      if (!in_quotes) {
        in_quotes = true;
      } else if (i < line.size() && line[i] == kQuote) {
        current.push_back(kQuote);  // "" inside quotes: a literal quote, quoting stays on
        ++i;
      } else {
        in_quotes = false;
      }
    } else {
      current.push_back(c);
      ++i;
    }
  }
  if (!current.empty() || quoted) result.arguments.push_back(std::move(current));
  return result;
}

void append_quoted_argument(std::u16string& out, std::u16string_view argument) {
  const bool plain = !argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos;
  if (plain) {
    out.append(argument);
    return;
  }
  out.push_back(kQuote);
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == kBackslash) {
      ++backslashes;
      continue;
    }
    if (c == kQuote) {
      // Backslashes before a quote are doubled, and one more escapes the quote.
      out.append(backslashes * 2 + 1, kBackslash);
    } else {
      out.append(backslashes, kBackslash);
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes precede the closing quote, so they are doubled too.
  out.append(backslashes * 2, kBackslash);
  out.push_back(kQuote);
}

std::u16string build_command_line(std::u16string_view program, std::span<const Argument> arguments) {
  std::u16string line;
  line.push_back(kQuote);
  line.append(program);
  line.push_back(kQuote);
  for (const Argument& argument : arguments) {
    line.push_back(kSpace);
    append_quoted_argument(line, argument);
  }
  return line;
}

}  // namespace tolva::os
