#include "publisher/publisher.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "download/sha256.hpp"
#include "list/build_manifest.hpp"
#include "list/path_rules.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"
#include "publisher/release_signing.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string as_utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::unexpected("can't read " + as_utf8(path));
  return bytes;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
std::expected<std::string, std::string> read_build_file(const std::string& path) {
  auto file = os::File::open_for_reading(path);
  if (!file) return std::unexpected("can't read " + path + ": " + file.error().text());
  std::string bytes;
  const auto read = file->read_all(1 << 20, [&bytes](std::span<const char> block) { bytes.append(block.data(), block.size()); });
  if (!read) return std::unexpected("can't read " + path + ": " + read.error().text());
  return bytes;
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::unexpected("can't write " + as_utf8(temporary));
  }
  fs::rename(temporary, path, error);
  if (error) return std::unexpected("can't write " + as_utf8(path) + ": " + error.message());
  return {};
}

struct Found {
  std::string path;  // manifest form, "/"-separated
  std::string file;  // where it is, in UTF-8
};

// The document, and its signature file beside it when there is a key; without
// one, a signature left from an earlier publication is removed, since it
// would no longer match.
// With several keys, one line each.
std::expected<void, std::string> write_signed(const fs::path& path, std::string_view document, std::string_view message,
                                              const std::vector<std::string>& signing_keys) {
  if (auto written = write_file(path, document); !written) return written;
  fs::path signature_path = path;
  signature_path += std::string(list::kSignatureSuffix);
  if (signing_keys.empty()) {
    std::error_code error;
    fs::remove(signature_path, error);
    return {};
  }
  std::string lines;
  for (const std::string& key : signing_keys) {
    auto signature = sign_release_message(message, key);
    if (!signature) return std::unexpected(signature.error());
    lines += *signature;
  }
  return write_file(signature_path, lines);
}

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Windows doesn't tell names apart by letter case: what this file system holds
// as two files, or as a file beside a folder, would become one on Windows. The
// installer refuses such a build too, but with less to say about it.
std::string find_case_clash(const std::vector<Found>& found) {
  std::unordered_map<std::string, const std::string*> files;
  for (const Found& entry : found) {
    const auto [place, added] = files.emplace(list::name_key(entry.path), &entry.path);
    if (!added) return *place->second + " and " + entry.path + " differ only in letter case, which Windows doesn't tell apart";
  }
  for (const Found& entry : found) {
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
      if (const auto file = files.find(list::name_key(entry.path.substr(0, slash))); file != files.end()) {
        return *file->second + " is a file and " + entry.path +
               " needs a folder of that name, which Windows doesn't tell apart by letter case";
      }
    }
  }
  return {};
}

// Every file below the input folder, depth first through the os layer, which
// reaches past 260 characters on Windows, where a build's deepest files may
// lie (the standard library's walk there doesn't).
std::expected<std::vector<Found>, std::string> list_files(const fs::path& input_path) {
  const std::u8string native = input_path.u8string();
  const std::string input(native.begin(), native.end());
  if (os::path_kind(input) != os::PathKind::Folder) return std::unexpected("can't read " + input + ": not a folder");
  std::vector<Found> found;
  std::vector<Found> folders{Found{"", input}};
  while (!folders.empty()) {
    const Found folder = std::move(folders.back());
    folders.pop_back();
    auto entries = os::list_folder(folder.file);
    if (!entries) return std::unexpected("can't read " + folder.file + ": " + entries.error().text());
    for (const os::FolderEntry& entry : *entries) {
      const std::string relative = folder.path.empty() ? entry.name : folder.path + "/" + entry.name;
      if (!entry.valid_unicode) return std::unexpected(relative + " has a name that isn't valid Unicode");
      const std::string file = os::join_path(folder.file, entry.name);
      switch (os::path_kind(file)) {
        case os::PathKind::Folder: folders.push_back(Found{relative, file}); break;
        case os::PathKind::File:
          if (!list::is_safe_path(relative)) {
            return std::unexpected("a file has an unsafe path: " + list::quoted_path(relative));
          }
          found.push_back(Found{relative, file});
          break;
        case os::PathKind::Missing:
        case os::PathKind::Other: return std::unexpected(relative + " is a link or not a regular file, which a build can't hold");
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  if (found.size() > list::kMaxFiles) return std::unexpected("more than 50000 files");
  if (auto clash = find_case_clash(found); !clash.empty()) return std::unexpected(clash);
  return found;
}

}  // namespace

std::string gzip_piece(std::string_view bytes) { return deflate_bytes(bytes, DeflateWrapper::Gzip); }

std::string deflate_bytes(std::string_view bytes, DeflateWrapper wrapper) {
  const int window_bits = wrapper == DeflateWrapper::Gzip ? MAX_WBITS + 16 : -MAX_WBITS;
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::expected<PointerStatus, std::string> pointer_status(const fs::path& release_folder) {
  const fs::path path = release_folder / "downloads" / "rollout.json";
  if (!fs::exists(path)) return std::unexpected("no release pointer in " + as_utf8(release_folder));
  const auto document = read_file(path);
  if (!document) return std::unexpected(document.error());
  const auto live = list::read_release_pointer(*document);
  if (!live) return std::unexpected(as_utf8(path) + ": " + live.error());
  PointerStatus status{live->version, live->sequence, live->expires};
  status.resign_due = !live->expires || *live->expires - seconds_now() <= kResignWarning.count();
  return status;
}

std::expected<Published, std::string> publish_release(const PublishOptions& options) {
  if (!list::is_version(options.version)) return std::unexpected("the version must look like 1.2.3");
  if (options.piece_size == 0 || options.piece_size > list::kMaxPieceSize) {
    return std::unexpected("pieces must be 1 to 262144 bytes");
  }
  auto found = list_files(options.input);
  if (!found) return std::unexpected(found.error());

  const fs::path downloads = options.output / "downloads";
  Published published;
  json files = json::array();
  std::set<std::string> stored;
  std::string identity;  // what the build id is derived from
  for (const Found& entry : *found) {
    auto bytes = read_build_file(entry.file);
    if (!bytes) return std::unexpected(bytes.error());
    published.total_size += bytes->size();
    if (published.total_size > list::kMaxBuildSize) return std::unexpected("the build is larger than 2 GiB");
    json chunks = json::array();
    for (std::size_t at = 0; at < bytes->size(); at += options.piece_size) {
      const std::string_view piece = std::string_view(*bytes).substr(at, options.piece_size);
      const std::string digest = download::sha256_hex(piece);
      chunks.push_back(json::array({digest, piece.size()}));
      ++published.pieces;
      if (stored.insert(digest).second) {
        const fs::path chunk = downloads / "chunks" / (digest + ".gz");
        if (!fs::exists(chunk)) {
          if (auto written = write_file(chunk, gzip_piece(piece)); !written) return std::unexpected(written.error());
        }
      }
    }
    const std::string digest = download::sha256_hex(*bytes);
    identity += entry.path + '\n' + digest + '\n';
    files.push_back({{"path", entry.path}, {"size", bytes->size()}, {"sha256", digest}, {"chunks", chunks}});
  }
  published.files = files.size();
  published.stored_pieces = stored.size();
  published.build = download::sha256_hex(identity + options.version).substr(0, 40);

  const json manifest = {{"build", published.build}, {"key", list::kPlatformKey}, {"version", options.version},
                         {"files", std::move(files)}};
  const std::string manifest_text = manifest.dump();
  // The installer must accept what we publish; read it back as the installer does.
  if (auto check = list::read_build_manifest(manifest_text, published.build); !check) {
    return std::unexpected("the manifest would be refused: " + check.error());
  }
  std::vector<std::string> signing_keys;
  for (const fs::path& path : options.signing_keys) {
    auto key = read_file(path);
    if (!key) return std::unexpected(key.error());
    signing_keys.push_back(std::move(*key));
  }
  const fs::path manifest_path =
      downloads / "builds" / published.build / ("files-" + std::string(list::kPlatformKey) + ".json");
  if (auto written = write_signed(manifest_path, manifest_text, list::signed_manifest_message(published.build, manifest_text),
                                  signing_keys);
      !written) {
    return std::unexpected(written.error());
  }
  const std::int64_t now = seconds_now();
  const auto previous = pointer_status(options.output);
  published.sequence = options.sequence.value_or(
      std::max<std::uint64_t>(previous && previous->sequence ? *previous->sequence + 1 : 0, static_cast<std::uint64_t>(now)));
  published.expires = now + options.expires_in.count();
  const json pointer = {{"stable", {{"build", published.build}, {"version", options.version}}},
                        {"sequence", published.sequence},
                        {"expires", published.expires}};
  const std::string pointer_text = pointer.dump(2);
  if (auto written = write_signed(downloads / "rollout.json", pointer_text, list::signed_pointer_message(pointer_text),
                                  signing_keys);
      !written) {
    return std::unexpected(written.error());
  }
  return published;
}

}  // namespace tolva::tools
