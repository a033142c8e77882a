// A failure as a value: the row of the exit-code table it lands in, set where
// it is made and understood, and its words as a key of the texts table with
// named arguments, rendered in English for the log and in Setup's language
// for the window. Nothing decides anything by reading the words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/texts.hpp"

namespace tolva::text {

// The rows of the exit-code table a run's failure can land in; the install
// floor maps each onto its published code.
enum class Row : std::uint8_t {
  Failed,           // anything without a row of its own
  Cancelled,        // the cancel flag stopped the run
  FolderBusy,       // another Setup holds the install folder
  NoRoom,           // the disk is full, or the user's quota
  TolvaRunning,     // Tolva runs from the install folder
  Unreachable,      // the release couldn't be reached
  ReleaseRejected,  // the release failed its checks (signature, digests, expiry, a part missing)
  NotInstalled,     // an uninstall of a folder without Tolva
  SystemAccount,    // a per-user run started as the system account
  BlockedByPolicy,  // an administrator turned the asked-for update off
};

class Message;

// One named argument: words put in as they are (a path, a server's name, the
// system's reason), or a message of its own, rendered in the same language.
struct Arg {
  std::string name;
  std::string value;
  std::shared_ptr<const Message> nested;
};

class Message {
 public:
  Message() = default;
  explicit Message(Text key, std::vector<Arg> args = {}) : key_(key), args_(std::move(args)) {}
  // Words no table holds: the system's own, or a client library's.
  static Message plain(std::string words);

  // nullopt for plain words.
  std::optional<Text> key() const { return key_; }
  const std::vector<Arg>& args() const { return args_; }
  // The argument of that name, if any.
  const Arg* arg(std::string_view name) const;

  std::string in(std::string_view language) const;
  std::string english() const { return in("en"); }
  // In the language Setup speaks.
  std::string shown() const;

 private:
  std::optional<Text> key_;
  std::vector<Arg> args_;
};

Arg arg(std::string_view name, std::string value);
Arg arg(std::string_view name, Message nested);

struct Failure {
  Row row = Row::Failed;
  Message message;

  std::string english() const { return message.english(); }
  std::string shown() const { return message.shown(); }
};

Failure failure(Row row, Text key, std::vector<Arg> args = {});
inline Failure failure(Row row, Message message) { return Failure{row, std::move(message)}; }
// Words without a key of their own, in one language for all.
Failure failure(Row row, std::string plain_words);

// The English words, as the log and the tests read them.
inline bool operator==(const Message& message, std::string_view english) { return message.english() == english; }
inline std::ostream& operator<<(std::ostream& out, const Message& message) { return out << message.english(); }
inline bool operator==(const Failure& failure, std::string_view english) { return failure.english() == english; }
inline std::ostream& operator<<(std::ostream& out, const Failure& failure) { return out << failure.english(); }

}  // namespace tolva::text
