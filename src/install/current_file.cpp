/*
 * Reads and replaces the one-line file that names a folder's current build. A missing, unreadable
 * or malformed file reads as no build at all.
 */
#include "install/current_file.hpp"

#include "install/layout.hpp"
#include "install/replace_file.hpp"
#include "list/hex.hpp"
#include "os/file.hpp"

namespace tolva::install {

std::optional<std::string> read_current_build_id(const std::string& install_folder) {
  auto file = os::File::open_for_reading(os::join_path(install_folder, kCurrentFile));
  if (!file) return std::nullopt;
  std::string bytes(kMaxCurrentFileBytes, '\0');
  std::size_t length = 0;
  // One read may bring fewer bytes than asked for, so it repeats until the end or a full buffer. A
  // longer file is cut at 64 bytes, still too many for an id.
  while (length < bytes.size()) {
    const auto got = file->read(std::span<char>(bytes.data() + length, bytes.size() - length));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    length += *got;
  }
  bytes.resize(length);
  if (bytes.ends_with('\n')) {
    bytes.pop_back();
    if (bytes.ends_with('\r')) bytes.pop_back();
  }
  if (!list::is_build_id(bytes)) return std::nullopt;
  return bytes;
}

std::expected<void, text::Failure> write_current(const std::string& install_folder, const std::string& build_id) {
  return replace_small_file(os::join_path(install_folder, kCurrentFile), build_id + "\n", "current: written");
}

}  // namespace tolva::install
