#include "publisher/release_check.hpp"

#include <map>

#include "download/gzip_member.hpp"
#include "download/sha256.hpp"
#include "list/build_manifest.hpp"
#include "list/release_freshness.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "publisher/publisher.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;

// Past this many, a damaged release's pieces are counted, not listed.
constexpr std::size_t kPiecesListed = 20;
// What Setup takes of a piece's body beyond the piece itself.
constexpr std::uint64_t kPieceBodyAllowance = 4096;
constexpr std::string_view kRepublish = "publish the build again to write it afresh";

// The document's signature file, checked as Setup checks it.
void check_signature(ReleaseCheck& check, const fs::path& document_path, const std::string& name,
                     const std::string& message, std::span<const std::string> keys) {
  fs::path signature_path = document_path;
  signature_path += std::string(list::kSignatureSuffix);
  const std::string signature_name = name + std::string(list::kSignatureSuffix);
  const auto signature = read_whole_file(signature_path);
  if (!signature) {
    check.problems.push_back(signature_name + " is missing: publish with --sign KEY.pem, or copy it beside " + name);
    return;
  }
  if (signature->size() > list::kSignatureFileLimit) {
    check.problems.push_back(signature_name + " is larger than the " + std::to_string(list::kSignatureFileLimit) +
                             " bytes Setup takes: " + std::string(kRepublish));
    return;
  }
  if (auto checked = list::check_release_signature(message, *signature, keys); !checked) {
    check.problems.push_back(name + ": " + checked.error() +
                             " by any of the keys given: sign it with the release key (publish again with --sign), "
                             "or give the key that signed it");
    return;
  }
  check.notes.push_back(name + " is signed by a key given");
}

// The bytes of one piece as Setup would take them from the server, or the
// problem with it.
std::expected<std::string, std::string> read_piece(const fs::path& release_folder, const list::PieceRef& piece,
                                                   std::string_view file) {
  auto bytes = read_stored_piece(release_folder, piece.sha256.hex(), piece.size);
  if (!bytes) {
    return std::unexpected("piece " + piece.sha256.hex() + " (of " + std::string(file) + ") " + bytes.error() + ": " +
                           std::string(kRepublish));
  }
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> read_stored_piece(const fs::path& release_folder, const std::string& sha256,
                                                          std::uint32_t size) {
  const auto body = read_whole_file(piece_path(release_folder, sha256));
  if (!body) return std::unexpected("is missing from downloads/chunks");
  if (body->size() > std::uint64_t{size} + kPieceBodyAllowance) {
    return std::unexpected("is stored in " + std::to_string(body->size()) + " bytes, more than Setup takes");
  }
  std::string bytes;
  bytes.reserve(std::size_t{size} + 1);
  if (auto unpacked = download::unpack_gzip_member(*body, std::size_t{size} + 1, bytes); !unpacked) {
    return std::unexpected("is damaged (" + unpacked.error() + ")");
  }
  if (bytes.size() != size) {
    return std::unexpected("unpacks to " + std::to_string(bytes.size()) + " bytes" + (bytes.size() > size ? " or more" : "") +
                           ", not " + std::to_string(size));
  }
  if (const std::string digest = download::sha256_hex(bytes); digest != sha256) {
    return std::unexpected("holds other content than its name says (SHA-256 " + digest + ")");
  }
  return bytes;
}

ReleaseCheck check_release(const fs::path& release_folder, std::span<const std::string> public_keys,
                           std::int64_t now) {
  ReleaseCheck check;
  const bool signed_release = !public_keys.empty();
  const std::string pointer_name = "downloads/rollout.json";
  const auto pointer = read_whole_file(pointer_path(release_folder));
  if (!pointer) {
    check.problems.push_back(pointer_name + " is missing: publish a build into " + as_utf8(release_folder) +
                             ", or check the folder that holds downloads/");
    return check;
  }
  if (pointer->size() > list::kReleasePointerLimit) {
    check.problems.push_back(pointer_name + " is larger than Setup takes: publish again");
    return check;
  }
  if (signed_release) {
    check_signature(check, pointer_path(release_folder), pointer_name, list::signed_pointer_message(*pointer),
                    public_keys);
  } else {
    check.notes.push_back("signatures not checked (no --key given); every shipped Setup checks them");
  }
  const auto live = list::read_release_pointer(*pointer);
  if (!live) {
    check.problems.push_back(pointer_name + ": " + live.error() + ": publish again");
    return check;
  }
  check.build = live->build;
  check.version = live->version;
  if (signed_release && (!live->sequence || !live->expires)) {
    check.problems.push_back(pointer_name + " has no sequence or expiry, which signed releases need: publish again");
  }
  if (live->expires) {
    const std::string date = list::calendar_date(*live->expires);
    if (now >= *live->expires) {
      check.problems.push_back("the pointer expired on " + date + ": publish the live build again to re-sign it");
    } else {
      const std::int64_t days = (*live->expires - now) / 86400;
      check.notes.push_back("the pointer expires on " + date + ", in " + std::to_string(days) + " days");
      if (*live->expires - now <= kResignWarning.count()) {
        check.notes.push_back("re-signing is due: publish the live build again before " + date);
      }
    }
  }

  const fs::path manifest_file = manifest_path(release_folder, live->build);
  const std::string manifest_name =
      "downloads/builds/" + live->build + "/files-" + std::string(list::kPlatformKey) + ".json";
  const auto manifest = read_whole_file(manifest_file);
  if (!manifest) {
    check.problems.push_back(manifest_name + " is missing: copy the build's manifest before its pointer, or publish again");
    return check;
  }
  if (manifest->size() > list::kManifestLimit) {
    check.problems.push_back(manifest_name + " is larger than Setup takes");
    return check;
  }
  if (signed_release) {
    check_signature(check, manifest_file, manifest_name, list::signed_manifest_message(live->build, *manifest),
                    public_keys);
  }
  const auto files = list::read_build_manifest(*manifest, live->build);
  if (!files) {
    check.problems.push_back(manifest_name + ": " + files.error() + ": publish the build again from its folder");
    return check;
  }
  check.notes.push_back(manifest_name + " passes Setup's reader: " + std::to_string(files->files.size()) + " files, " +
                        std::to_string(files->total_size) + " bytes");

  // Each distinct piece is judged once; a file's digest is taken over its
  // pieces wherever they stand.
  std::map<list::PieceRef, bool> judged;
  std::size_t bad_pieces = 0;
  for (const list::FileEntry& file : files->files) {
    const std::string_view path = files->path(file);
    download::Sha256 digest;
    bool whole = true;
    for (const list::PieceRef& piece : files->pieces_of(file)) {
      const auto bytes = read_piece(release_folder, piece, path);
      const auto [place, first] = judged.emplace(piece, bool(bytes));
      if (!bytes) {
        whole = false;
        if (first && ++bad_pieces <= kPiecesListed) check.problems.push_back(bytes.error());
        continue;
      }
      digest.update(*bytes);
    }
    if (whole && digest.digest() != file.sha256) {
      check.problems.push_back(std::string(path) + "'s pieces don't make its SHA-256: " + std::string(kRepublish));
    }
  }
  if (bad_pieces > kPiecesListed) {
    check.problems.push_back("and " + std::to_string(bad_pieces - kPiecesListed) + " more pieces like those");
  }
  if (bad_pieces == 0) check.notes.push_back("all " + std::to_string(judged.size()) + " pieces are whole");
  return check;
}

}  // namespace tolva::tools
