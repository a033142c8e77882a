/*
 * Reads the live pointer and the manifests it leads to into memory, gathers the pieces they name
 * into one set, then writes to the destination in the reverse of the order of discovery. Reading
 * goes through a ReleaseSource, so a folder and a server are copied by the same code, and each
 * write goes through write_into. The pointer read at the start is held and written at the end, so
 * the bytes copied are the ones the builds were chosen from. The first error ends the copy and
 * leaves in place what was already written; a later run skips the pieces that arrived whole.
 */
#include "publisher/release_copy.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "list/build_manifest.hpp"
#include "list/hex.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "publisher/publisher.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPointerName = "downloads/rollout.json";
constexpr std::string_view kPartialSuffix = ".partial";

// Used both to read from the source and to write to the destination, which keeps the two layouts
// the same.
std::string manifest_name(const std::string& build) {
  return "downloads/builds/" + build + "/files-" + std::string(list::kPlatformKey) + ".json";
}

std::string signature_name(std::string_view name) { return std::string(name) + std::string(list::kSignatureSuffix); }

// The file at `name` below the destination, whole or not at all: written
// beside it, then renamed over whatever was there.
std::expected<void, std::string> write_into(const fs::path& destination, const std::string& name,
                                            std::string_view bytes) {
  const fs::path file = destination / fs::path(name);
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected("couldn't make " + as_utf8(file.parent_path()) + ": " + error.message());
  // The suffix is appended to the full file name, so "x.gz" becomes "x.gz.partial" in the same
  // folder, and the rename stays within one file system.
  fs::path partial = file;
  partial += std::string(kPartialSuffix);
  {
    // The inner scope closes the stream before the rename, since Windows may refuse to rename a
    // file that is still open.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors in buffered bytes before the stream is tested; a file that
    // couldn't be opened fails the same test.
    out.flush();
    if (!out) return std::unexpected("couldn't write " + as_utf8(partial));
  }
  fs::rename(partial, file, error);
  if (error) return std::unexpected("couldn't rename " + as_utf8(partial) + ": " + error.message());
  return {};
}

// A source reports errors as predicates, so the source's name and the file's name go in front to
// make a sentence such as "mirror: downloads/rollout.json is missing".
std::expected<std::string, std::string> read_from(const ReleaseSource& source, const std::string& name,
                                                  std::uint64_t limit) {
  auto bytes = source.read(name, limit);
  if (!bytes) return std::unexpected(source.name() + ": " + name + " " + bytes.error());
  return bytes;
}

// A build's manifest and its signature, when the source has one.
struct Documents {
  std::string document;
  std::optional<std::string> signature;
};

// The limit applies to the document alone; the signature is read under its own.
std::expected<Documents, std::string> read_documents(const ReleaseSource& source, const std::string& name,
                                                     std::uint64_t limit) {
  auto document = read_from(source, name, limit);
  if (!document) return std::unexpected(document.error());
  Documents documents{std::move(*document), std::nullopt};
  if (auto signature = source.read(signature_name(name), list::kSignatureFileLimit)) {
    documents.signature = std::move(*signature);
  }
  return documents;
}

std::expected<void, std::string> write_documents(const fs::path& destination, const std::string& name,
                                                 const Documents& documents) {
  // The signature first: a reader who finds the document finds it signed.
  if (documents.signature) {
    if (auto written = write_into(destination, signature_name(name), *documents.signature); !written) return written;
  }
  return write_into(destination, name, documents.document);
}

}  // namespace

std::expected<Copied, std::string> copy_release(const ReleaseSource& source, const fs::path& destination,
                                                const std::vector<std::string>& extra_builds) {
  const auto pointer = read_documents(source, std::string(kPointerName), list::kReleasePointerLimit);
  if (!pointer) return std::unexpected(pointer.error());
  const auto live = list::read_release_pointer(pointer->document);
  if (!live) return std::unexpected(source.name() + ": " + std::string(kPointerName) + ": " + live.error());

  Copied copied;
  copied.live_build = live->build;
  copied.builds.push_back(live->build);
  for (const std::string& build : extra_builds) {
    if (!list::is_build_id(build)) return std::unexpected(build + " is not a build id (40 hexadecimal characters)");
    // The live build is already in the list, so naming it again, or naming an extra build twice,
    // adds nothing.
    if (std::ranges::find(copied.builds, build) == copied.builds.end()) copied.builds.push_back(build);
  }

  // Every manifest is read and parsed before the first write, so a missing or refused one leaves
  // the destination untouched.
  std::vector<std::pair<std::string, Documents>> manifests;
  // A set, because builds can share pieces: one used by three builds is fetched and counted once.
  std::set<list::PieceRef> pieces;
  for (const std::string& build : copied.builds) {
    auto manifest = read_documents(source, manifest_name(build), list::kManifestLimit);
    if (!manifest) return std::unexpected(manifest.error());
    const auto files = list::read_build_manifest(manifest->document, build);
    if (!files) return std::unexpected(source.name() + ": " + manifest_name(build) + ": " + files.error());
    pieces.insert(files->pieces.begin(), files->pieces.end());
    manifests.emplace_back(build, std::move(*manifest));
  }

  for (const list::PieceRef& piece : pieces) {
    const std::string hex = piece.sha256.hex();
    const std::string name = "downloads/chunks/" + hex + ".gz";
    // A piece the destination holds whole stays as it is.
    if (read_stored_piece(*folder_source(destination), hex, piece.size)) continue;
    // The limit follows from the unpacked size: a piece of 1,000,000 bytes may take up to
    // 1,004,096 bytes as stored.
    const auto body = read_from(source, name, std::uint64_t{piece.size} + kPieceBodyAllowance);
    if (!body) return std::unexpected(body.error());
    // The unpacked result serves only as proof; what gets written is the stored body exactly as it
    // was read.
    if (auto proved = unpack_stored_piece(*body, hex, piece.size); !proved) {
      return std::unexpected(source.name() + ": " + name + " " + proved.error());
    }
    if (auto written = write_into(destination, name, *body); !written) return std::unexpected(written.error());
    ++copied.pieces_written;
    copied.bytes_written += body->size();
  }
  copied.pieces = pieces.size();
  // Manifests wait until the loop above has put every piece in place, since a reader who finds a
  // manifest will ask for its pieces.
  for (const auto& [build, manifest] : manifests) {
    if (auto written = write_documents(destination, manifest_name(build), manifest); !written) {
      return std::unexpected(written.error());
    }
  }
  if (auto written = write_documents(destination, std::string(kPointerName), *pointer); !written) {
    return std::unexpected(written.error());
  }
  return copied;
}

}  // namespace tolva::tools
