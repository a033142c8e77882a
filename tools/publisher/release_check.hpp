// What every Setup will check of a release, checked before users do: in the
// publisher's own folder, a mirror's copy of it, or what a server serves.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolva::tools {

// Where a release's files are read from, by their path below the release's
// root ("downloads/rollout.json").
class ReleaseSource {
 public:
  virtual ~ReleaseSource() = default;
  // At most `limit` bytes of the file, or what is wrong, as a predicate:
  // "is missing", "couldn't be fetched (the server answered 404)".
  virtual std::expected<std::string, std::string> read(const std::string& path, std::uint64_t limit) const = 0;
  virtual std::string name() const = 0;
};
std::unique_ptr<ReleaseSource> folder_source(const std::filesystem::path& release_folder);
// A server or mirror at an https:// base URL, fetched as Setup fetches (with
// the system's resolver).
std::unique_ptr<ReleaseSource> server_source(const std::string& base_url);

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
ReleaseCheck check_release(const ReleaseSource& source, std::span<const std::string> public_keys, std::int64_t now);
ReleaseCheck check_release(const std::filesystem::path& release_folder, std::span<const std::string> public_keys,
                           std::int64_t now);

// A stored piece's unpacked bytes as Setup would take them, or what is wrong
// with it ("is missing", "is damaged (...)", ...).
std::expected<std::string, std::string> read_stored_piece(const ReleaseSource& source, const std::string& sha256,
                                                          std::uint32_t size);
// The same of a stored piece's bytes already read.
std::expected<std::string, std::string> unpack_stored_piece(std::string_view body, const std::string& sha256,
                                                            std::uint32_t size);
// What Setup takes of a piece's body beyond the piece itself.
inline constexpr std::uint64_t kPieceBodyAllowance = 4096;

}  // namespace tolva::tools
