/*
 * Keeps a failure's words as a key and arguments, and makes a string of them only when someone
 * asks for one. The factories at the end build the arguments and failures; Message::in and
 * Message::shown both go through one renderer, which differs between them only in the language it
 * is handed. That renderer takes the pattern for the key and fills each named gap from the
 * message's arguments, calling itself through Message::in where an argument is a message too. The
 * same failure can therefore be rendered in English for one reader and in another language for the
 * next.
 */
#include "text/failure.hpp"

namespace tolva::text {
namespace {

// Looks up the pattern in the given language and lets substitute ask back for each name it meets.
// The callback appends the argument's words and returns true, or returns false without touching
// the output when the message has no such argument.
std::string rendered(const Message& message, std::string_view language) {
  // A message without a key gets a pattern that is a single gap, so plain words take the same path
  // as table texts: Message::plain("disk gone") yields "{words}", whose lookup finds the argument
  // "words" and gives "disk gone". The name here must match the one Message::plain stores.
  const std::string_view pattern = message.key() ? tr(*message.key(), language) : std::string_view("{words}");
  return substitute(pattern, 64, [&](std::string_view name, std::string& out) {
    const Arg* found = message.arg(name);
    if (found == nullptr) return false;
    // A nested message wins over the value and is rendered in the language of the outer one, so a
    // sentence and the reason inside it never come out in two languages. Its own gaps are filled
    // from its own arguments, which lets both levels use a name such as "reason" without a clash.
    out.append(found->nested ? found->nested->in(language) : found->value);
    return true;
  });
}

}  // namespace

Message Message::plain(std::string words) {
  Message message;
  // The namespace has to be spelled out: inside the class, a bare arg would find the member
  // function Message::arg, which hides the free functions of that name.
  message.args_.push_back(text::arg("words", std::move(words)));
  return message;
}

// Names are compared whole and case by case, and the first match wins if a name was given twice.
// The pointer leads into this message's own list, so it must not outlive the message or an
// assignment to it. Null means there is no such argument.
const Arg* Message::arg(std::string_view name) const {
  for (const Arg& each : args_) {
    if (each.name == name) return &each;
  }
  return nullptr;
}

std::string Message::in(std::string_view language) const { return rendered(*this, language); }

// The current language is read at each call and not stored with the message, so a failure made
// before a change of language is shown in the new one afterwards.
std::string Message::shown() const { return rendered(*this, current_language()); }

// The null nested pointer is what tells the renderer to use the value.
Arg arg(std::string_view name, std::string value) { return Arg{std::string(name), std::move(value), nullptr}; }

// The value stays empty, as the renderer ignores it once a nested message is set. The message is
// moved to the heap as const, so copies of the argument share one message that none of them can
// change.
Arg arg(std::string_view name, Message nested) {
  return Arg{std::string(name), {}, std::make_shared<const Message>(std::move(nested))};
}

Failure failure(Row row, Text key, std::vector<Arg> args) { return Failure{row, Message(key, std::move(args))}; }

// With no key there is nothing to translate: english and shown give the same words whatever the
// language. Failures that should follow the user's language need the overload that takes a key.
Failure failure(Row row, std::string plain_words) { return Failure{row, Message::plain(std::move(plain_words))}; }

}  // namespace tolva::text
