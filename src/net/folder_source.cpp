#include "net/folder_source.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"

namespace tolva::net {
namespace {

constexpr std::string_view kDownloads = "downloads";
constexpr std::size_t kMostParts = 3;  // builds/<build>/files-<platform>.json
constexpr std::size_t kReadBlock = 262144;

bool is_plain_part(std::string_view part) {
  if (part.empty() || part.front() == '.' || part.back() == '.') return false;
  for (const char c : part) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The release's own names below downloads/: the pointer, a build's manifest,
// a piece and a patch, each with its signature where it has one. Nothing else is
// opened, so that no device name ("con") and no other file of the folder
// can be asked for.
bool is_release_name(const std::vector<std::string_view>& parts) {
  constexpr std::size_t kBuildIdLength = 40, kDigestLength = 64;
  const auto is_document = [](std::string_view name, std::string_view stem) {
    return name == stem || (name.size() == stem.size() + 4 && name.starts_with(stem) && name.ends_with(".sig"));
  };
  switch (parts.size()) {
    case 1: return is_document(parts[0], "rollout.json");
    case 2: {
      const auto is_named_by_digest = [&](std::string_view folder, std::string_view suffix) {
        return parts[0] == folder && parts[1].ends_with(suffix) &&
               is_lower_hex(parts[1].substr(0, parts[1].size() - suffix.size()), kDigestLength);
      };
      return is_named_by_digest("chunks", ".gz") || is_named_by_digest("patches", ".zst");
    }
    case 3: {
      const std::string_view name = parts[2].ends_with(".sig") ? parts[2].substr(0, parts[2].size() - 4) : parts[2];
      return parts[0] == "builds" && is_lower_hex(parts[1], kBuildIdLength) && name.starts_with("files-") &&
             name.ends_with(".json");
    }
    default: return false;
  }
}

// The parts below downloads/, or none when the address isn't one of the
// server's own names in this folder.
std::vector<std::string_view> parts_below_downloads(std::string_view base, std::string_view url) {
  if (!url.starts_with(base)) return {};
  std::string_view rest = url.substr(base.size());
  if (!rest.starts_with('/')) return {};
  rest.remove_prefix(1);
  if (!rest.starts_with(kDownloads) || rest.substr(kDownloads.size(), 1) != "/") return {};
  rest.remove_prefix(kDownloads.size() + 1);
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!is_plain_part(part) || parts.size() == kMostParts) return {};
    parts.push_back(part);
    if (slash == std::string_view::npos) return is_release_name(parts) ? parts : std::vector<std::string_view>{};
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

bool is_release_folder(std::string_view base) { return base.find("://") == std::string_view::npos; }

std::expected<void, HttpError> read_from_folder(std::string_view base, std::string_view url, std::uint64_t body_limit,
                                                const BodySink& sink, const std::atomic<bool>& cancel,
                                                const SizeHint& size_hint) {
  const std::vector<std::string_view> parts = parts_below_downloads(base, url);
  if (parts.empty()) return std::unexpected(HttpError{HttpErrorKind::BadUri, std::string(url)});
  if (cancel.load()) return std::unexpected(HttpError{HttpErrorKind::Cancelled, {}});
  // The folder named is the administrator's to choose, a link or not; what
  // lies below it is only what the release's layout puts there.
  // A base of the root alone ("/") lost its separator with the trailing ones.
  std::string path = base.empty() ? std::string(1, os::kPathSeparator) : std::string(base);
  if (os::path_kind(path) == os::PathKind::Missing) {
    return std::unexpected(HttpError{HttpErrorKind::FolderMissing, std::string(base)});
  }
  std::string shown(kDownloads);
  os::append_path_component(path, kDownloads);
  for (std::size_t i = 0;; ++i) {
    const os::PathKind kind = os::path_kind(path);
    if (kind == os::PathKind::Missing) return std::unexpected(HttpError{HttpErrorKind::FolderLacks, shown});
    const bool last = i == parts.size();
    if (kind != (last ? os::PathKind::File : os::PathKind::Folder)) {
      return std::unexpected(HttpError{HttpErrorKind::FolderOddEntry, shown});
    }
    if (last) break;
    os::append_path_component(path, parts[i]);
    shown += '/';
    shown += parts[i];
  }

  auto file = os::File::open_for_reading(path);
  if (!file) {
    // Swapped for something else since it was looked at.
    if (os::error_kind(file.error()) == os::ErrorKind::NotFound) {
      return std::unexpected(HttpError{HttpErrorKind::FolderLacks, shown});
    }
    if (file.error().code == os::not_a_file_error().code) return std::unexpected(HttpError{HttpErrorKind::FolderOddEntry, shown});
    return std::unexpected(HttpError{HttpErrorKind::Io, shown + ": " + file.error().text()});
  }
  if (const auto size = os::file_size(path); size && *size <= body_limit && size_hint) size_hint(*size);
  std::string block(kReadBlock, '\0');
  std::uint64_t taken = 0;
  while (true) {
    if (cancel.load()) return std::unexpected(HttpError{HttpErrorKind::Cancelled, {}, 0, taken > 0});
    const auto got = file->read(std::span<char>(block));
    if (!got) return std::unexpected(HttpError{HttpErrorKind::Io, shown + ": " + got.error().text(), 0, taken > 0});
    if (*got == 0) return {};
    if (taken + *got > body_limit) return std::unexpected(HttpError{HttpErrorKind::BodyTooLarge, {}, body_limit, true});
    taken += *got;
    if (!sink(std::span<const char>(block.data(), *got))) {
      return std::unexpected(HttpError{HttpErrorKind::BodyRefused, {}, 0, true});
    }
  }
}

}  // namespace tolva::net
