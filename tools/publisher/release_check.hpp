// What every Setup will check of a release folder, checked before users do:
// a publisher's own folder, or a mirror's copy of it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tolva::tools {

struct ReleaseCheck {
  std::vector<std::string> problems;  // each one line that names its fix; any one and Setup refuses
  std::vector<std::string> notes;     // what passed, and what will soon need doing
  std::string build;
  std::string version;
  bool installable() const { return problems.empty(); }
};

// Both signatures against the public keys (PEM; none means as a Setup
// without release keys checks), the pointer's expiry by `now` (seconds since
// 1970), the manifest by Setup's own reader, and every piece: present, its
// stored size within what Setup takes, unpacking to its size and its name's
// SHA-256; every file's SHA-256 over its pieces.
ReleaseCheck check_release(const std::filesystem::path& release_folder, std::span<const std::string> public_keys,
                           std::int64_t now);

// A stored piece's unpacked bytes as Setup would take them, or what is wrong
// with it ("is missing from downloads/chunks", "is damaged (...)", ...).
std::expected<std::string, std::string> read_stored_piece(const std::filesystem::path& release_folder,
                                                          const std::string& sha256, std::uint32_t size);

}  // namespace tolva::tools
