// The registry stand-in: HKEY_CURRENT_USER as a folder tree. A key is a
// folder, a value a file named by the value name holding a type line ("sz",
// "dword", "qword" or "binary") and the data. A subkey and a value of one name can't coexist here.
#include <cerrno>
#include <charconv>

#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"

namespace tolva::os {
namespace {

// These words are the first line of each stored file, and the getters compare them exactly, so
// changing one makes values already stored under it unreadable.
constexpr std::string_view kStringTag = "sz";
constexpr std::string_view kDwordTag = "dword";
constexpr std::string_view kQwordTag = "qword";
constexpr std::string_view kBinaryTag = "binary";
// "@" is always escaped in names, so names that begin with it are free for these.
constexpr std::string_view kDefaultValueFile = "@default";
constexpr std::string_view kPartialPrefix = "@partial-";

// "/" would split a name, "%" is the escape itself, "@" marks our own files,
// and "." or ".." would mean another folder.
std::string escape_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // A slash is 0x2F, so "a/b" becomes "a%2Fb". Escaping "%" as well keeps a name that already
    // contains "%2F" distinct from it.
    if (c == '/' || c == '%' || c == '@') {
      constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  // Dots are left alone within longer names such as "a.b"; only a name that is wholly "." or ".."
  // is replaced, the latter by "%2E%2E".
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

// Maps a subkey to its folder, one level for each part between backslashes: "Software\Tolva" ends
// in "/registry/HKCU/Software/Tolva". Empty parts are skipped, so leading, trailing or doubled
// backslashes make no difference, and an empty subkey gives the hive's own folder.
std::string key_folder(std::string_view subkey, RegistryHive hive = RegistryHive::CurrentUser) {
  std::string folder = shell_standin_root() + (hive == RegistryHive::LocalMachine ? "/registry/HKLM" : "/registry/HKCU");
  std::size_t start = 0;
  while (start <= subkey.size()) {
    // When no backslash is left, find returns npos and min turns it into the size; start then
    // passes the size and the loop ends.
    const std::size_t end = std::min(subkey.find('\\', start), subkey.size());
    if (end > start) folder += "/" + escape_name(subkey.substr(start, end - start));
    start = end + 1;
  }
  return folder;
}

std::string value_file(const std::string& folder, std::string_view name) {
  return folder + "/" + (name.empty() ? std::string(kDefaultValueFile) : escape_name(name));
}

std::expected<void, OsError> write_value(const std::string& folder, std::string_view name, std::string_view tag,
                                         std::string_view data) {
  // A value is never written without its key: if the folder is gone, the caller gets ENOENT and
  // the key isn't made anew.
  if (path_kind(folder) != PathKind::Folder) return std::unexpected(error_from_code(ENOENT));
  const std::string target = value_file(folder, name);
  // The content goes to a second file in the same folder and is then renamed over the target, so a
  // reader doesn't meet a half-written value under the real name. Value "Run" is first written as
  // "@partial-Run".
  const std::string partial = folder + "/" + std::string(kPartialPrefix) + target.substr(folder.size() + 1);
  std::string content(tag);
  content.push_back('\n');
  content.append(data);
  {
    // The inner block destroys the File before the rename. A failed write returns from here,
    // leaving the previous value in place.
    auto file = File::create(partial);
    if (!file) return std::unexpected(file.error());
    auto written = file->write_all_at(content, 0);
    if (!written) return written;
  }
  return rename_path(partial, target);
}

// A value file split into its type line and the bytes after it. The tag isn't checked here; each
// getter compares it with the one it expects.
struct StoredValue {
  std::string tag;
  std::string data;
};

std::expected<StoredValue, OsError> read_value(const std::string& folder, std::string_view name) {
  auto file = File::open_for_reading(value_file(folder, name));
  if (!file) return std::unexpected(file.error());
  std::string content;
  auto read = file->read_all(4096, [&](std::span<const char> block) { content.append(block.data(), block.size()); });
  if (!read) return std::unexpected(read.error());
  // Only the first newline separates, so the data may contain newlines of its own: "binary",
  // newline, "A", newline, "B" gives the tag "binary" and three bytes of data. A file without a
  // newline has no type line and is refused with EINVAL.
  const std::size_t line_end = content.find('\n');
  if (line_end == std::string::npos) return std::unexpected(error_from_code(EINVAL));
  return StoredValue{content.substr(0, line_end), content.substr(line_end + 1)};
}

}  // namespace

std::expected<RegistryKey, OsError> RegistryKey::create(const std::string& subkey, RegistryHive hive) {
  std::string folder = key_folder(subkey, hive);
  auto created = create_directories(folder);
  if (!created) return std::unexpected(created.error());
  RegistryKey key;
  key.folder_ = std::move(folder);
  return key;
}

// The access flag has no effect here. Unlike create, this makes nothing: a missing folder is
// ENOENT.
std::expected<RegistryKey, OsError> RegistryKey::open(const std::string& subkey, bool, RegistryHive hive) {
  std::string folder = key_folder(subkey, hive);
  if (path_kind(folder) != PathKind::Folder) return std::unexpected(error_from_code(ENOENT));
  RegistryKey key;
  key.folder_ = std::move(folder);
  return key;
}

RegistryKey::~RegistryKey() { close(); }

// A moved-from string has an unspecified value, so the source is cleared explicitly to leave it
// naming no folder.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this check, assigning a key to itself would clear its own folder.
  if (this != &other) {
    folder_ = std::move(other.folder_);
    other.folder_.clear();
  }
  return *this;
}

// A key holds only a path, no open handle, so closing just forgets it and leaves the stored values
// alone.
void RegistryKey::close() { folder_.clear(); }

std::expected<void, OsError> RegistryKey::set_string(const std::string& name, const std::string& value) {
  return write_value(folder_, name, kStringTag, value);
}

std::expected<void, OsError> RegistryKey::set_dword(const std::string& name, std::uint32_t value) {
  // Numbers are kept as decimal text, so 258 is stored as the three characters "258" after the
  // type line.
  return write_value(folder_, name, kDwordTag, std::to_string(value));
}

std::expected<void, OsError> RegistryKey::set_qword(const std::string& name, std::uint64_t value) {
  return write_value(folder_, name, kQwordTag, std::to_string(value));
}

std::expected<void, OsError> RegistryKey::set_binary(const std::string& name, std::string_view bytes) {
  return write_value(folder_, name, kBinaryTag, bytes);
}

std::expected<std::string, OsError> RegistryKey::get_string(const std::string& name) const {
  auto value = read_value(folder_, name);
  if (!value) return std::unexpected(value.error());
  // Types aren't converted: a number read as a string is EINVAL, while a value that can't be
  // opened returns the error from opening its file.
  if (value->tag != kStringTag) return std::unexpected(error_from_code(EINVAL));
  // The data is a member of a local, which return wouldn't move by itself; the explicit move saves
  // a copy.
  return std::move(value->data);
}

std::expected<std::uint32_t, OsError> RegistryKey::get_dword(const std::string& name) const {
  auto value = read_value(folder_, name);
  if (!value) return std::unexpected(value.error());
  if (value->tag != kDwordTag) return std::unexpected(error_from_code(EINVAL));
  std::uint32_t number = 0;
  const char* begin = value->data.data();
  const char* end = begin + value->data.size();
  const auto parsed = std::from_chars(begin, end, number);
  // The whole text must be one number in range. "12x" parses but stops before the end, 4294967296
  // overflows 32 bits, and empty data has no digits; all three give EINVAL.
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::unexpected(error_from_code(EINVAL));
  return number;
}

std::expected<std::uint64_t, OsError> RegistryKey::get_qword(const std::string& name) const {
  auto value = read_value(folder_, name);
  if (!value) return std::unexpected(value.error());
  if (value->tag != kQwordTag) return std::unexpected(error_from_code(EINVAL));
  std::uint64_t number = 0;
  const char* begin = value->data.data();
  const char* end = begin + value->data.size();
  const auto parsed = std::from_chars(begin, end, number);
  // The same strict check as for a dword, with the limit at 18446744073709551615.
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::unexpected(error_from_code(EINVAL));
  return number;
}

std::expected<std::string, OsError> RegistryKey::get_binary(const std::string& name) const {
  auto value = read_value(folder_, name);
  if (!value) return std::unexpected(value.error());
  if (value->tag != kBinaryTag) return std::unexpected(error_from_code(EINVAL));
  return std::move(value->data);
}

std::expected<void, OsError> RegistryKey::delete_value(const std::string& name) {
  return remove_file(value_file(folder_, name));
}

std::expected<void, OsError> delete_registry_tree(const std::string& subkey, RegistryHive hive) {
  const std::string folder = key_folder(subkey, hive);
  // Comparing folders rather than testing for an empty subkey also catches one made only of
  // backslashes, which maps to the same place. Without this, such a call would remove the whole
  // hive.
  if (folder == key_folder("", hive)) return std::unexpected(error_from_code(EINVAL));
  if (path_kind(folder) != PathKind::Folder) return std::unexpected(error_from_code(ENOENT));
  return remove_path(folder);
}

std::string registry_message(const OsError& error) { return error.message; }

}  // namespace tolva::os
