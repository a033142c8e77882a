/*
 * Turns the downloaded manifest text into a list of files with their pieces, or into one reason to
 * refuse it. Parser events drive a handler that keeps a stack of places, one per open container,
 * so that the place and the last member name together decide where a value goes. The handler
 * refuses nothing itself: it records malformed members as empty values or cleared flags in a raw
 * form. Once the whole document has been read, the raw form is judged in document order, stopping
 * at the first rule broken, and the clash between files and folders is looked for last, over the
 * finished list.
 */
#include "list/build_manifest.hpp"

#include <optional>

#include "list/hex.hpp"
#include "list/json_reader.hpp"
#include "list/path_rules.hpp"
#include "list/release_pointer.hpp"

namespace tolva::list {
namespace {

// A file object as the document wrote it, before the rules judge it. For a
// member written twice the last one counts, as for any JSON object.
struct RawFile {
  std::string path;  // empty when missing or not a string
  // Set by a "link" member of whatever value, even null or false, and not cleared by a later one.
  bool has_link = false;
  std::optional<std::uint64_t> size;
  std::optional<Sha256Digest> sha256;  // empty when missing or malformed
  bool exec_ok = true;  // absent is fine
  // Starts false, so a file without "chunks" is malformed; an empty file still has to carry an
  // empty array.
  bool chunks_ok = false;
  std::vector<PieceRef> pieces;
};

struct RawManifest {
  bool is_object = false;
  std::optional<std::string> build, key, version;
  bool files_is_array = false;
  // Counts all elements of "files", including those not kept, so it can exceed files.size().
  std::size_t file_count = 0;
  std::vector<RawFile> files;  // at most kMaxFiles + 1 are kept
};

// Reads the manifest straight into RawManifest as the parser walks it, so a
// large file list never exists as a tree of generic values.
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

  // Names inside ignored containers leave both keys alone. With "size": {"path": "x"}, the inner
  // "path" must not redirect what belongs to the file around it.
  bool key(json::string_t& name) {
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
                                   : FileKey::Other;
    }
    // Handlers here always let the parse go on, because read_json takes a stop without a parse
    // error for nesting that is too deep.
    return true;
  }

  bool start_object(std::size_t) { return open(/*is_array=*/false); }
  bool start_array(std::size_t) { return open(/*is_array=*/true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

 private:
  // Where the parser stands. Ignored also covers whatever is nested below it, since open() finds
  // no rule for a container there and take() drops its values.
  enum class Place : std::uint8_t { Root, Top, Files, File, Chunks, Chunk, Ignored };
  enum class TopKey : std::uint8_t { Other, Build, Key, Version, Files };
  enum class FileKey : std::uint8_t { Other, Path, Size, Sha256, Exec, Chunks, Link };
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

  // The sizes differ once an element has been counted but not kept; null then prevents its members
  // from landing in the last file that was kept.
  RawFile* current_file() {
    return out_.files.size() == out_.file_count && !out_.files.empty() ? &out_.files.back() : nullptr;
  }

  // A new element of "files"; only the first kMaxFiles + 1 are kept, the count
  // alone decides beyond that.
  RawFile* add_file() {
    ++out_.file_count;
    if (out_.files.size() > kMaxFiles) return nullptr;
    return &out_.files.emplace_back();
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
        if (RawFile* file = current_file()) take_member(*file, value);
        break;
      case Place::Chunks:
        chunks_ok_ = false;  // an element that is not a pair
        break;
      case Place::Chunk:
        take_pair_element(value);
        break;
      case Place::Root:
      case Place::Ignored:
        break;
    }
  }

  void take_member(RawFile& file, const Scalar& value) {
    switch (file_key_) {
      case FileKey::Path: file.path = value.kind == Kind::String ? std::move(*value.text) : std::string(); break;
      case FileKey::Size: file.size = value.kind == Kind::Integer ? value.integer : std::nullopt; break;
      case FileKey::Sha256:
        file.sha256 = value.kind == Kind::String ? Sha256Digest::from_hex(*value.text) : std::nullopt;
        break;
      // "exec" only marks a program, which a Windows install doesn't need to
      // know: true and false are both accepted, anything else is malformed.
      case FileKey::Exec: file.exec_ok = value.kind == Kind::Boolean; break;
      case FileKey::Chunks: file.chunks_ok = false; break;  // not an array
      case FileKey::Link: file.has_link = true; break;
      case FileKey::Other: break;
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

  // Chooses the place for the values inside the new container. {"files": [{"chunks": [["…", 5]]}]}
  // stacks Top, Files, File, Chunks and Chunk. A container where none is expected is passed to
  // take() as a value of the wrong kind, and its contents are ignored.
  bool open(bool is_array) {
    const Place parent = place();
    Place inner = Place::Ignored;
    if (parent == Place::Root) {
      out_.is_object = !is_array;
      if (!is_array) inner = Place::Top;
    } else if (parent == Place::Top && top_key_ == TopKey::Files && is_array) {
      out_.files_is_array = true;
      // A second "files" array replaces the first, so both the kept files and the count start
      // again.
      out_.files.clear();
      out_.file_count = 0;
      inner = Place::Files;
    } else if (parent == Place::Files && !is_array) {
      // Past the limit there is no file to fill, so the object's members are ignored.
      if (add_file()) inner = Place::File;
    } else if (parent == Place::File && file_key_ == FileKey::Chunks && is_array) {
      // Pieces are gathered here and handed to the file when the array closes.
      chunks_ok_ = true;
      pieces_.clear();
      inner = Place::Chunks;
    } else if (parent == Place::Chunks && is_array) {
      pair_ = PieceRef{};
      pair_ok_ = true;
      pair_index_ = 0;
      inner = Place::Chunk;
    } else {
      take(Scalar{.kind = Kind::Container});
    }
    // Ignored containers are pushed as well, because close() pops once for each container that
    // ends.
    stack_.push_back(inner);
    return true;
  }

  bool close() {
    const Place closed = place();
    stack_.pop_back();
    if (closed == Place::Chunk) {
      if (pair_ok_ && pair_index_ == 2) {
        pieces_.push_back(std::move(pair_));
      } else {
        // One bad pair spoils the file's whole list; dropping just that pair would lose the reason
        // for the refusal.
        chunks_ok_ = false;
      }
    } else if (closed == Place::Chunks) {
      if (RawFile* file = current_file()) {
        file->chunks_ok = chunks_ok_;
        file->pieces = std::move(pieces_);
      }
      // A vector that was moved from has no promised contents, so it is emptied explicitly.
      pieces_ = {};
    }
    return true;
  }

  RawManifest& out_;
  std::vector<Place> stack_;
  TopKey top_key_ = TopKey::Other;
  FileKey file_key_ = FileKey::Other;
  std::vector<PieceRef> pieces_;
  bool chunks_ok_ = false;
  PieceRef pair_{};
  bool pair_ok_ = false;
  std::size_t pair_index_ = 0;
};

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
  ManifestHandler handler(raw);
  if (auto read = read_json(document, handler); !read) return std::unexpected("not JSON: " + read.error());

  // An empty optional equals no string, so a missing or non-string member is refused here too, as
  // is a document that is not an object.
  if (raw.build != expected_build_id || raw.key != kPlatformKey) return std::unexpected("it describes a different app");
  if (!raw.version || !is_version(*raw.version)) return std::unexpected("its version is malformed");
  if (!raw.files_is_array) return std::unexpected("it has no files");
  // Must come before the loop: beyond the limit raw.files holds only part of the list.
  if (raw.file_count > kMaxFiles) return std::unexpected("it has too many files");

  BuildFiles result;
  result.files.reserve(raw.files.size());
  SeenPaths seen;
  seen.reserve(raw.files.size());
  for (RawFile& file : raw.files) {
    // A missing path is empty and fails here. Later messages can show the path unquoted because it
    // has passed this check.
    if (!is_safe_path(file.path)) return std::unexpected("a file has an unsafe path: " + quoted_path(file.path));
    // Compares without regard to case, so "A.txt" after "a.txt" is a duplicate.
    if (check_duplicate(seen, file.path)) return std::unexpected(file.path + " is listed twice");
    if (file.has_link) return std::unexpected(file.path + " is a link, which Windows installs can't hold");
    if (!file.size || !file.sha256 || !file.exec_ok || !file.chunks_ok) {
      return std::unexpected(file.path + " is malformed");
    }
    std::uint64_t pieces_size = 0;
    for (const PieceRef& piece : file.pieces) pieces_size += piece.size;
    // Pieces of 262144 and 100 bytes need a size of exactly 262244. Checking this before adding to
    // the total ties the claimed size to pieces really listed, so a huge number can't wrap the
    // total around.
    if (pieces_size != *file.size) return std::unexpected(file.path + "'s chunks don't add up to its size");
    result.total_size += *file.size;
    if (result.total_size > kMaxBuildSize) return std::unexpected("it is larger than Setup accepts");
    result.files.push_back(FileEntry{std::move(file.path), *file.sha256, std::move(file.pieces), *file.size});
  }
  // Needs the complete list, since "a/b" may come before or after a file named "a".
  if (auto clash = find_file_folder_clash(result.files)) return std::unexpected(*clash + " is both a file and a folder");
  return result;
}

}  // namespace tolva::list
