/*
 * Turns rollback floors into text and back in two forms, lines for the folder's file and the
 * registry, and one word for a command line, and merges the copies an install keeps. The line
 * reader skips what it can't parse, while the word reader rejects the whole word. Both readers and
 * the merge add floors through one helper, so a key appears once in their results, with its
 * highest sequence.
 */
#include "install/release_floor.hpp"

#include <charconv>

#include "install/layout.hpp"
#include "install/registration.hpp"
#include "install/replace_file.hpp"
#include "list/hex.hpp"
#include "os/file.hpp"

namespace tolva::install {
namespace {

// A key's id: its 32 raw bytes in hexadecimal.
constexpr std::size_t kKeyIdLength = 64;

// Lifts the floor of a key already listed, never lowers it, and appends a key not seen yet. The
// empty key is matched like the others, so a floor without a key has its own place.
void raise(list::SequenceFloors& floors, const list::KeyFloor& floor) {
  for (list::KeyFloor& kept : floors) {
    if (kept.key == floor.key) {
      kept.sequence = std::max(kept.sequence, floor.sequence);
      return;
    }
  }
  floors.push_back(floor);
}

}  // namespace

std::optional<std::uint64_t> read_sequence_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t number = 0;
  // The digits are already checked, so what can still fail here is size: 18446744073709551616, one
  // past the 64-bit maximum, gives no number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::string floors_text(const list::SequenceFloors& floors) {
  std::string text;
  for (const list::KeyFloor& floor : floors) {
    text += std::to_string(floor.sequence);
    if (!floor.key.empty()) text += " " + floor.key;
    text += "\n";
  }
  return text;
}

list::SequenceFloors read_floors_text(std::string_view text) {
  list::SequenceFloors floors;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline, end is npos and the rest of the text is the last line.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    // Without a space the whole line is the sequence: "42" becomes floor 42 with an empty key.
    const auto sequence = read_sequence_number(line.substr(0, space));
    if (!sequence) continue;
    const std::string_view key = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (!key.empty() && !list::is_lower_hex(key, kKeyIdLength)) continue;
    // "42 " with nothing after the space is passed over, not taken for a floor without a key.
    if (space != std::string_view::npos && key.empty()) continue;
    raise(floors, {std::string(key), *sequence});
  }
  return floors;
}

std::string floors_token(const list::SequenceFloors& floors) {
  std::string token;
  for (const list::KeyFloor& floor : floors) {
    if (!token.empty()) token += ",";
    token += std::to_string(floor.sequence);
    if (!floor.key.empty()) token += "@" + floor.key;
  }
  return token;
}

// An empty word is valid and means no floors, which differs from nullopt. "7,9@" followed by a
// key's id gives two floors: 7 without a key, and 9 for that key.
std::optional<list::SequenceFloors> read_floors_token(std::string_view token) {
  list::SequenceFloors floors;
  while (!token.empty()) {
    const std::size_t comma = token.find(',');
    const std::string_view entry = token.substr(0, comma);
    token = comma == std::string_view::npos ? std::string_view() : token.substr(comma + 1);
    const std::size_t at = entry.find('@');
    const auto sequence = read_sequence_number(entry.substr(0, at));
    const std::string_view key = at == std::string_view::npos ? std::string_view() : entry.substr(at + 1);
    if (!sequence || (at != std::string_view::npos && !list::is_lower_hex(key, kKeyIdLength))) return std::nullopt;
    // A comma must be followed by another entry: for "7," the rest is empty here, so the word is
    // refused.
    if (comma != std::string_view::npos && token.empty()) return std::nullopt;
    raise(floors, {std::string(key), *sequence});
  }
  return floors;
}

list::SequenceFloors folder_floors(const std::string& install_folder) {
  auto file = os::File::open_for_reading(os::join_path(install_folder, kFloorFile));
  if (!file) return {};
  std::string bytes(kMaxFloorFileBytes, '\0');
  std::size_t length = 0;
  // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
  // full buffer. An error midway gives no floors, even if some bytes had arrived.
  while (length < bytes.size()) {
    const auto got = file->read(std::span<char>(bytes.data() + length, bytes.size() - length));
    if (!got) return {};
    if (*got == 0) break;
    length += *got;
  }
  bytes.resize(length);
  return read_floors_text(bytes);
}

std::expected<void, text::Failure> write_folder_floors(const std::string& install_folder,
                                                     const list::SequenceFloors& floors) {
  return replace_small_file(os::join_path(install_folder, kFloorFile), floors_text(floors), "sequence: written");
}

list::SequenceFloors installed_floors(const std::string& install_folder) {
  list::SequenceFloors floors = folder_floors(install_folder);
  // With 5 in the folder and 8 in the entry for the same key, the result is 8; a key found in only
  // one copy is kept as it is.
  for (const list::KeyFloor& floor : registered_floors(install_folder)) raise(floors, floor);
  return floors;
}

}  // namespace tolva::install
