#include "text/failure.hpp"

namespace tolva::text {
namespace {

std::string rendered(const Message& message, std::string_view language) {
  const std::string_view pattern = message.key() ? tr(*message.key(), language) : std::string_view("{words}");
  std::string out;
  out.reserve(pattern.size() + 64);
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    const Arg* found = message.arg(pattern.substr(open + 1, close - open - 1));
    if (found == nullptr) {
      out.append(pattern.substr(open, close - open + 1));
    } else if (found->nested) {
      out.append(found->nested->in(language));
    } else {
      out.append(found->value);
    }
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

}  // namespace

Message Message::plain(std::string words) {
  Message message;
  message.args_.push_back(text::arg("words", std::move(words)));
  return message;
}

const Arg* Message::arg(std::string_view name) const {
  for (const Arg& each : args_) {
    if (each.name == name) return &each;
  }
  return nullptr;
}

std::string Message::in(std::string_view language) const { return rendered(*this, language); }

std::string Message::shown() const { return rendered(*this, current_language()); }

Arg arg(std::string_view name, std::string value) { return Arg{std::string(name), std::move(value), nullptr}; }

Arg arg(std::string_view name, Message nested) {
  return Arg{std::string(name), {}, std::make_shared<const Message>(std::move(nested))};
}

Failure failure(Row row, Text key, std::vector<Arg> args) { return Failure{row, Message(key, std::move(args))}; }

Failure failure(Row row, std::string plain_words) { return Failure{row, Message::plain(std::move(plain_words))}; }

}  // namespace tolva::text
