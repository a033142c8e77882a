// The install's rollback floors (the highest release sequence it has taken,
// per signing key), kept twice: in the install folder beside the current
// file, which goes wherever the folder goes, and in the Apps & features
// entry. The higher of the two counts, so that losing either copy (an entry
// deleted, or moved to another folder by an install there) brings no earlier
// release back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "list/release_freshness.hpp"

#include "text/failure.hpp"

namespace tolva::install {

inline constexpr std::size_t kMaxFloorFileBytes = 4096;

// A sequence as Setup writes it: ASCII digits only, fitting in 64 bits.
// Anything else is no number, and counts as no floor: a value Setup can't
// read is one it didn't write, and anything running as the user that could
// put it there could as well delete it; the other copy still holds.
std::optional<std::uint64_t> read_sequence_number(std::string_view text);

// Floors as text, one a line: the sequence, then for a key's floor a space
// and the key's id. Lines Setup can't read are passed over.
std::string floors_text(const list::SequenceFloors& floors);
list::SequenceFloors read_floors_text(std::string_view text);

// Floors as one word, for a command line: entries separated by ",", each
// the sequence, then for a key's floor "@" and the key's id; empty for none.
// Nullopt for a word that isn't one.
std::string floors_token(const list::SequenceFloors& floors);
std::optional<list::SequenceFloors> read_floors_token(std::string_view token);

// The folder's copy, <folder>\sequence; none when it is missing or unreadable.
list::SequenceFloors folder_floors(const std::string& install_folder);

// Replaces the folder's copy as the current file is replaced: a new
// temporary file, flushed, renamed over it.
std::expected<void, text::Failure> write_folder_floors(const std::string& install_folder,
                                                     const list::SequenceFloors& floors);

// Both copies together: the folder's, and the entry's when it names this
// folder (an entry that names another folder holds that folder's floors).
list::SequenceFloors installed_floors(const std::string& install_folder);

}  // namespace tolva::install
