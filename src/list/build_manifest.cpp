#include "list/build_manifest.hpp"

#include <algorithm>
#include <optional>

#include "list/hex.hpp"
#include "list/json_reader.hpp"
#include "list/path_rules.hpp"
#include "list/release_pointer.hpp"

namespace tolva::list {
namespace {

// What a file object said beyond its entry, before the rules judge it. For
// a member written twice the last one counts, as for any JSON object. A
// missing or non-string path is the empty path.
struct FileMarks {
  bool has_link = false;
  bool has_size = false;
  bool has_sha256 = false;  // and well formed
  bool exec_ok = true;      // absent is fine
  bool chunks_ok = false;
  bool patches_ok = true;   // absent is fine
};

// The manifest as the document wrote it: the file list already in its final
// form, with each file's marks beside it.
struct RawManifest {
  bool is_object = false;
  std::optional<std::string> build, key, version;
  bool files_is_array = false;
  std::size_t file_count = 0;
  BuildFiles files;  // at most kMaxFiles + 1 are kept
  std::vector<FileMarks> marks;
};

// Reads the manifest straight into the file list as the parser walks it, so
// a large list never exists as a tree of generic values, nor as a string and
// an array per file.
class ManifestHandler {
 public:
  using json = nlohmann::json;

  explicit ManifestHandler(RawManifest& out) : out_(out) {}

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool value) { return scalar(Scalar{.kind = Kind::Boolean, .boolean = value}); }
  // The reader gives signed numbers only for a number written with "-": none
  // is a size, not even -0.
  bool number_integer(json::number_integer_t) { return scalar(Scalar{.kind = Kind::Integer}); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(Scalar{.kind = Kind::Integer, .integer = value}); }
  // Besides 5.0 and 1e3, an integer too large for 64 bits arrives here, so none of these can pass
  // as a size.
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(Scalar{.kind = Kind::Other}); }
  bool string(json::string_t& value) { return scalar(Scalar{.kind = Kind::String, .text = &value}); }
  bool binary(json::binary_t&) { return scalar(Scalar{.kind = Kind::Other}); }

  bool key(json::string_t& text) {
    const std::string_view name = text;
    if (place() == Place::Top) {
      top_key_ = name == "build" ? TopKey::Build
                 : name == "key" ? TopKey::Key
                 : name == "version" ? TopKey::Version
                 : name == "files" ? TopKey::Files
                                   : TopKey::Other;
    } else if (place() == Place::File) {
      file_key_ = name == "path" ? FileKey::Path
                  : name == "size" ? FileKey::Size
                  : name == "sha256" ? FileKey::Sha256
                  : name == "exec" ? FileKey::Exec
                  : name == "chunks" ? FileKey::Chunks
                  : name == "link" ? FileKey::Link
                  : name == "patches" ? FileKey::Patches
                                   : FileKey::Other;
    } else if (place() == Place::Patch) {
      patch_key_ = name == "from" ? PatchKey::From
                   : name == "sha256" ? PatchKey::Sha256
                   : name == "size" ? PatchKey::Size
                                    : PatchKey::Other;
    }
    return true;
  }

  bool start_object(std::size_t) { return open(/*is_array=*/false); }
  bool start_array(std::size_t) { return open(/*is_array=*/true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

 private:
  enum class Place : std::uint8_t { Root, Top, Files, File, Chunks, Chunk, Patches, Patch, Ignored };
  enum class TopKey : std::uint8_t { Other, Build, Key, Version, Files };
  enum class FileKey : std::uint8_t { Other, Path, Size, Sha256, Exec, Chunks, Link, Patches };
  enum class PatchKey : std::uint8_t { Other, From, Sha256, Size };
  enum class Kind : std::uint8_t { Null, Boolean, Integer, String, Other, Container };

  struct Scalar {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::optional<std::uint64_t> integer;  // a non-negative integer without fraction or exponent
    // Set only for Kind::String. It points at the parser's own string, so it has to be used or
    // moved from before the event returns.
    std::string* text = nullptr;
  };

  Place place() const { return stack_.empty() ? Place::Root : stack_.back(); }

  bool in_kept_file() const { return out_.marks.size() == out_.file_count && !out_.marks.empty(); }
  FileEntry& file() { return out_.files.files.back(); }
  std::uint32_t file_index() const { return static_cast<std::uint32_t>(out_.files.files.size() - 1); }
  FileMarks& marks() { return out_.marks.back(); }

  // A new element of "files"; only the first kMaxFiles + 1 are kept, the count
  // alone decides beyond that. Its path and pieces go at the end of the
  // list's, where nothing follows them until the next file.
  bool add_file() {
    ++out_.file_count;
    if (out_.marks.size() > kMaxFiles) return false;
    out_.files.files.push_back(FileEntry{.size = 0,
                                         .sha256 = {},
                                         .path_offset = static_cast<std::uint32_t>(out_.files.paths.size()),
                                         .first_piece = static_cast<std::uint32_t>(out_.files.pieces.size())});
    out_.marks.emplace_back();
    return true;
  }

  // One value (a container counts as a value too) in the current place.
  void take(const Scalar& value) {
    switch (place()) {
      case Place::Top: {
        auto text = [&] { return value.kind == Kind::String ? std::optional(*value.text) : std::nullopt; };
        switch (top_key_) {
          case TopKey::Build: out_.build = text(); break;
          case TopKey::Key: out_.key = text(); break;
          case TopKey::Version: out_.version = text(); break;
          case TopKey::Files: out_.files_is_array = false; break;
          case TopKey::Other: break;
        }
        break;
      }
      case Place::Files:
        add_file();  // not an object: a file without members
        break;
      case Place::File:
        if (in_kept_file()) take_member(value);
        break;
      case Place::Chunks:
        chunks_ok_ = false;  // an element that is not a pair
        break;
      case Place::Chunk:
        take_pair_element(value);
        break;
      case Place::Patches:
        patches_ok_ = false;  // an element that is not an object
        break;
      case Place::Patch:
        take_patch_member(value);
        break;
      case Place::Root:
      case Place::Ignored:
        break;
    }
  }

  void take_member(const Scalar& value) {
    FileEntry& entry = file();
    FileMarks& marked = marks();
    switch (file_key_) {
      case FileKey::Path: {
        // A path written again replaces the one before, which ends the paths.
        std::string& paths = out_.files.paths;
        paths.resize(entry.path_offset);
        if (value.kind == Kind::String) paths += *value.text;
        entry.path_length = static_cast<std::uint32_t>(paths.size() - entry.path_offset);
        break;
      }
      case FileKey::Size:
        marked.has_size = value.kind == Kind::Integer && value.integer;
        entry.size = marked.has_size ? *value.integer : 0;
        break;
      case FileKey::Sha256: {
        const auto digest = value.kind == Kind::String ? Sha256Digest::from_hex(*value.text) : std::nullopt;
        marked.has_sha256 = digest.has_value();
        entry.sha256 = digest.value_or(Sha256Digest{});
        break;
      }
      // "exec" only marks a program, which a Windows install doesn't need to
      // know: true and false are both accepted, anything else is malformed.
      case FileKey::Exec: marked.exec_ok = value.kind == Kind::Boolean; break;
      case FileKey::Chunks: marked.chunks_ok = false; break;  // not an array
      case FileKey::Link: marked.has_link = true; break;
      case FileKey::Patches: marked.patches_ok = false; break;  // not an array
      case FileKey::Other: break;
    }
  }

  void take_patch_member(const Scalar& value) {
    auto digest = [&] { return value.kind == Kind::String ? Sha256Digest::from_hex(*value.text) : std::nullopt; };
    switch (patch_key_) {
      case PatchKey::From: patch_from_ = digest(); break;
      case PatchKey::Sha256: patch_sha256_ = digest(); break;
      case PatchKey::Size:
        patch_size_ = value.kind == Kind::Integer && value.integer && *value.integer >= 1 &&
                              *value.integer <= kMaxBuildSize
                          ? value.integer
                          : std::nullopt;
        break;
      case PatchKey::Other: break;
    }
  }

  void take_pair_element(const Scalar& value) {
    // The index advances on bad elements too, so close() can tell a pair from a shorter or longer
    // array: one element leaves it at 1, three leave it at 3.
    switch (pair_index_++) {
      case 0:
        if (const auto digest = value.kind == Kind::String ? Sha256Digest::from_hex(*value.text) : std::nullopt) {
          pair_.sha256 = *digest;
        } else {
          pair_ok_ = false;
        }
        break;
      case 1:
        // The upper limit also makes the narrowing to 32 bits lossless. Zero is refused, so an
        // empty file has no pieces rather than one empty piece.
        if (value.kind == Kind::Integer && value.integer && *value.integer >= 1 && *value.integer <= kMaxPieceSize) {
          pair_.size = static_cast<std::uint32_t>(*value.integer);
        } else {
          pair_ok_ = false;
        }
        break;
      default:
        pair_ok_ = false;
    }
  }

  bool scalar(const Scalar& value) {
    take(value);
    return true;
  }

  bool open(bool is_array) {
    const Place parent = place();
    Place inner = Place::Ignored;
    if (parent == Place::Root) {
      out_.is_object = !is_array;
      if (!is_array) inner = Place::Top;
    } else if (parent == Place::Top && top_key_ == TopKey::Files && is_array) {
      out_.files_is_array = true;
      out_.files.files.clear();
      out_.files.pieces.clear();
      out_.files.paths.clear();
      out_.marks.clear();
      out_.file_count = 0;
      inner = Place::Files;
    } else if (parent == Place::Files && !is_array) {
      if (add_file()) inner = Place::File;
    } else if (parent == Place::File && file_key_ == FileKey::Chunks && is_array) {
      // The file's pieces end the list's: a "chunks" written again starts them afresh.
      chunks_ok_ = true;
      out_.files.pieces.resize(file().first_piece);
      inner = Place::Chunks;
    } else if (parent == Place::File && file_key_ == FileKey::Patches && is_array) {
      // A "patches" written again replaces the one before.
      patches_ok_ = true;
      if (in_kept_file()) std::erase_if(out_.files.patches, [&](const FilePatch& p) { return p.file == file_index(); });
      inner = Place::Patches;
    } else if (parent == Place::Patches && !is_array) {
      patch_from_.reset();
      patch_sha256_.reset();
      patch_size_.reset();
      inner = Place::Patch;
    } else if (parent == Place::Chunks && is_array) {
      pair_ = PieceRef{};
      pair_ok_ = true;
      pair_index_ = 0;
      inner = Place::Chunk;
    } else {
      take(Scalar{.kind = Kind::Container});
    }
    stack_.push_back(inner);
    return true;
  }

  bool close() {
    const Place closed = place();
    stack_.pop_back();
    if (closed == Place::Chunk) {
      if (pair_ok_ && pair_index_ == 2) {
        out_.files.pieces.push_back(pair_);
      } else {
        chunks_ok_ = false;
      }
    } else if (closed == Place::Patch) {
      if (patch_from_ && patch_sha256_ && patch_size_) {
        if (in_kept_file()) {
          out_.files.patches.push_back(FilePatch{file_index(), PatchRef{*patch_from_, *patch_sha256_, *patch_size_}});
        }
      } else {
        patches_ok_ = false;
      }
    } else if (closed == Place::Patches) {
      if (in_kept_file()) {
        const auto listed = std::ranges::count(out_.files.patches, file_index(), &FilePatch::file);
        marks().patches_ok = patches_ok_ && static_cast<std::size_t>(listed) <= kMaxPatchesPerFile;
      }
    } else if (closed == Place::Chunks) {
      marks().chunks_ok = chunks_ok_;
      file().piece_count = static_cast<std::uint32_t>(out_.files.pieces.size() - file().first_piece);
    }
    return true;
  }

  RawManifest& out_;
  std::vector<Place> stack_;
  TopKey top_key_ = TopKey::Other;
  FileKey file_key_ = FileKey::Other;
  PatchKey patch_key_ = PatchKey::Other;
  bool chunks_ok_ = false;
  bool patches_ok_ = false;
  std::optional<Sha256Digest> patch_from_, patch_sha256_;
  std::optional<std::uint64_t> patch_size_;
  PieceRef pair_{};
  bool pair_ok_ = false;
  std::size_t pair_index_ = 0;
};

// The fewest bytes a piece can be written in: ["<64 hex digits>",1]
constexpr std::size_t kShortestPiece = 2 + kSha256HexLength + 2 + 1 + 1;
// ... and a file: {"path":"a","size":0,"sha256":"<64 hex digits>","chunks":[]}
constexpr std::size_t kShortestFile = 1 + 10 + 1 + 8 + 1 + 10 + kSha256HexLength + 1 + 1 + 11 + 1;

// Through the library's search, which is many times faster than a loop here.
std::size_t occurrences(std::string_view text, char c) {
  std::size_t count = 0;
  for (std::size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1)) ++count;
  return count;
}

}  // namespace

// Joins the parts unchanged, giving "/downloads/builds/<build id>/files-win-x64.json" after the
// base. A base ending in "/" would produce a double slash.
std::string manifest_url(std::string_view base_url, std::string_view build_id) {
  std::string url(base_url);
  url += "/downloads/builds/";
  url += build_id;
  url += "/files-";
  url += kPlatformKey;
  url += ".json";
  return url;
}

std::expected<BuildFiles, std::string> read_build_manifest(std::string_view document,
                                                           std::string_view expected_build_id) {
  RawManifest raw;
  // Every file is an object with one array of pieces, and every piece an
  // array: room for as many as the document has of each, made at once,
  // spares the copies of growing. The root object and the files' array
  // cancel out.
  // The counts take in brackets inside strings too, so they are held to
  // what the document's size leaves room for: a piece is written in at
  // least kShortestPiece bytes, a file in at least kShortestFile.
  const std::size_t objects = occurrences(document, '{');
  const std::size_t arrays = occurrences(document, '[');
  const std::size_t files_at_most = std::min({objects, kMaxFiles + 1, document.size() / kShortestFile + 1});
  raw.files.files.reserve(files_at_most);
  raw.marks.reserve(files_at_most);
  raw.files.pieces.reserve(std::min(arrays > objects ? arrays - objects : arrays, document.size() / kShortestPiece));
  ManifestHandler handler(raw);
  if (auto read = read_json(document, handler); !read) return std::unexpected("not JSON: " + read.error());

  if (raw.build != expected_build_id || raw.key != kPlatformKey) return std::unexpected("it describes a different app");
  if (!raw.version || !is_version(*raw.version)) return std::unexpected("its version is malformed");
  if (!raw.files_is_array) return std::unexpected("it has no files");
  if (raw.file_count > kMaxFiles) return std::unexpected("it has too many files");

  BuildFiles& files = raw.files;
  PathKeys keys;
  keys.reserve(files.files.size(), files.paths.size());
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    const FileEntry& file = files.files[i];
    const FileMarks& marked = raw.marks[i];
    const std::string_view path = files.path(file);
    if (!is_safe_path(path)) return std::unexpected("a file has an unsafe path: " + quoted_path(path));
    if (keys.add(path)) return std::unexpected(std::string(path) + " is listed twice");
    if (marked.has_link) return std::unexpected(std::string(path) + " is a link, which Windows installs can't hold");
    if (!marked.has_size || !marked.has_sha256 || !marked.exec_ok || !marked.chunks_ok) {
      return std::unexpected(std::string(path) + " is malformed");
    }
    if (!marked.patches_ok) return std::unexpected(std::string(path) + "'s patches are malformed");
    std::uint64_t pieces_size = 0;
    for (const PieceRef& piece : files.pieces_of(file)) pieces_size += piece.size;
    if (pieces_size != file.size) return std::unexpected(std::string(path) + "'s chunks don't add up to its size");
    files.total_size += file.size;
    if (files.total_size > kMaxBuildSize) return std::unexpected("it is larger than Setup accepts");
  }
  if (auto clash = find_file_folder_clash(files, keys)) return std::unexpected(*clash + " is both a file and a folder");
  // The list is kept for the whole download: without the room the paths
  // grew into, and any pieces the estimate had room for beyond the real ones.
  files.paths.shrink_to_fit();
  files.pieces.shrink_to_fit();
  files.patches.shrink_to_fit();
  return std::move(files);
}

std::string patch_url(std::string_view base_url, const Sha256Digest& sha256) {
  std::string url(base_url);
  url += "/downloads/patches/";
  url += sha256.hex();
  url += ".zst";
  return url;
}

std::span<const FilePatch> BuildFiles::patches_of(std::size_t file) const {
  const auto [begin, end] = std::ranges::equal_range(patches, static_cast<std::uint32_t>(file), std::less{},
                                                     &FilePatch::file);
  return std::span(begin, end);
}

void BuildFiles::add(std::string_view path, const Sha256Digest& sha256, std::uint64_t size,
                     std::span<const PieceRef> file_pieces) {
  files.push_back(FileEntry{.size = size,
                            .sha256 = sha256,
                            .path_offset = static_cast<std::uint32_t>(paths.size()),
                            .path_length = static_cast<std::uint32_t>(path.size()),
                            .first_piece = static_cast<std::uint32_t>(pieces.size()),
                            .piece_count = static_cast<std::uint32_t>(file_pieces.size())});
  paths += path;
  pieces.insert(pieces.end(), file_pieces.begin(), file_pieces.end());
  total_size += size;
}

}  // namespace tolva::list
