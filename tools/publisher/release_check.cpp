/*
 * Checks a release from its top down and sorts what it finds into problems and notes. The pointer
 * names the build, the build's manifest lists files, pieces and patches, and those are then read
 * and compared with their sizes and SHA-256 digests. A pointer or manifest that can't be read or
 * parsed ends the check, since the later steps depend on its contents; a failed signature is
 * recorded and the check goes on. A folder and a server are read through the same interface, so
 * the same checks serve both.
 */
#include "publisher/release_check.hpp"

#include <atomic>
#include <map>

#include "download/gzip_member.hpp"
#include "download/sha256.hpp"
#include "list/build_manifest.hpp"
#include "list/release_freshness.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "net/fetch_bytes.hpp"
#include "net/http_agent.hpp"
#include "publisher/publisher.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;

// Past this many, a damaged release's pieces are counted, not listed.
constexpr std::size_t kPiecesListed = 20;
constexpr std::string_view kRepublish = "publish the build again to write it afresh";

// Errors are worded as the end of a sentence ("is missing"), because callers put the file's name
// in front; ServerSource keeps to the same form.
class FolderSource final : public ReleaseSource {
 public:
  explicit FolderSource(fs::path folder) : folder_(std::move(folder)) {}
  std::expected<std::string, std::string> read(const std::string& path, std::uint64_t limit) const override {
    std::error_code error;
    const fs::path file = folder_ / fs::path(path);
    if (!fs::exists(file, error)) return std::unexpected("is missing");
    // The size is compared before the read, so a file known to be over the limit isn't loaded into
    // memory.
    const auto size = fs::file_size(file, error);
    if (!error && size > limit) return std::unexpected("is larger than the " + std::to_string(limit) + " bytes Setup takes");
    auto bytes = read_whole_file(file);
    if (!bytes) return std::unexpected("can't be read");
    return bytes;
  }
  std::string name() const override { return as_utf8(folder_); }

 private:
  fs::path folder_;
};

class ServerSource final : public ReleaseSource {
 public:
  // The system's resolver: the publisher's own machine needs no other.
  explicit ServerSource(std::string base_url)
      : base_url_(std::move(base_url)), agent_(base_url_, net::AgentSettings{{}, {}, {}}) {}
  std::expected<std::string, std::string> read(const std::string& path, std::uint64_t limit) const override {
    // The slash is added here, so the base must come without one at its end; server_source strips
    // it.
    auto bytes = net::fetch_bytes(agent_, base_url_ + "/" + path, limit, cancel_);
    if (!bytes) return std::unexpected("couldn't be fetched (" + bytes.error() + ")");
    return bytes;
  }
  std::string name() const override { return base_url_; }

 private:
  // Must stay declared before agent_: members are initialised in declaration order, and agent_ is
  // built from base_url_ after the constructor's argument has been moved away.
  std::string base_url_;
  net::HttpAgent agent_;
  // Nothing in this class sets it; it is here because fetch_bytes takes a cancel flag.
  std::atomic<bool> cancel_{false};
};

std::string manifest_name(const std::string& build) {
  return "downloads/builds/" + build + "/files-" + std::string(list::kPlatformKey) + ".json";
}

// The document's signature file, checked as Setup checks it.
void check_signature(ReleaseCheck& check, const ReleaseSource& source, const std::string& name,
                     const std::string& message, std::span<const std::string> keys) {
  // The message is what was signed, not simply the file's bytes: callers build it with
  // signed_pointer_message or signed_manifest_message, and the latter takes the build id too.
  const std::string signature_name = name + std::string(list::kSignatureSuffix);
  const auto signature = source.read(signature_name, list::kSignatureFileLimit);
  if (!signature) {
    check.problems.push_back(signature_name + " " + signature.error() + ": publish with --sign KEY.pem, and copy it " +
                             "beside " + name);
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
std::expected<std::string, std::string> read_piece(const ReleaseSource& source, const list::PieceRef& piece,
                                                   std::string_view file) {
  // Adds the piece's digest, the file it was met in and the remedy to the bare reason from
  // read_stored_piece, making a line that can be listed as it is.
  auto bytes = read_stored_piece(source, piece.sha256.hex(), piece.size);
  if (!bytes) {
    return std::unexpected("piece " + piece.sha256.hex() + " (of " + std::string(file) + ") " + bytes.error() + ": " +
                           std::string(kRepublish));
  }
  return bytes;
}

}  // namespace

std::unique_ptr<ReleaseSource> folder_source(const fs::path& release_folder) {
  return std::make_unique<FolderSource>(release_folder);
}

std::unique_ptr<ReleaseSource> server_source(const std::string& base_url) {
  std::string base = base_url;
  while (base.ends_with('/')) base.pop_back();
  return std::make_unique<ServerSource>(std::move(base));
}

std::expected<std::string, std::string> read_stored_piece(const ReleaseSource& source, const std::string& sha256,
                                                          std::uint32_t size) {
  // Gzip adds a header and trailer and can't shrink every input, so a sound body may be larger
  // than the piece itself; the allowance leaves room for that.
  const auto body = source.read("downloads/chunks/" + sha256 + ".gz", std::uint64_t{size} + kPieceBodyAllowance);
  if (!body) return std::unexpected(body.error());
  return unpack_stored_piece(*body, sha256, size);
}

// Judges a stored body in three steps: it must unpack, have the expected length, and hash to its
// name. The digest is taken over the unpacked bytes, so how the piece was compressed makes no
// difference.
std::expected<std::string, std::string> unpack_stored_piece(std::string_view body, const std::string& sha256,
                                                            std::uint32_t size) {
  std::string bytes;
  bytes.reserve(std::size_t{size} + 1);
  // The limit is one byte above the expected size so that an overlong piece can be told from an
  // exact one: for 262144 bytes it is 262145, and that extra byte fails the size test below. The
  // size is widened before the addition, which keeps the sum out of 32-bit arithmetic.
  if (auto unpacked = download::unpack_gzip_member(body, std::size_t{size} + 1, bytes); !unpacked) {
    return std::unexpected("is damaged (" + unpacked.error() + ")");
  }
  // Unpacking is limited to one byte too many, so for a longer piece the count is only a lower
  // bound, hence "or more".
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
  return check_release(FolderSource(release_folder), public_keys, now);
}

ReleaseCheck check_release(const ReleaseSource& source, std::span<const std::string> public_keys, std::int64_t now) {
  ReleaseCheck check;
  // Without keys, both the signature checks and the demand for a sequence and expiry are dropped;
  // everything else is still checked.
  const bool signed_release = !public_keys.empty();
  const std::string pointer_name = "downloads/rollout.json";
  const auto pointer = source.read(pointer_name, list::kReleasePointerLimit);
  if (!pointer) {
    check.problems.push_back(pointer_name + " " + pointer.error() + ": publish a build into " + source.name() +
                             ", or give the place that holds downloads/");
    return check;
  }
  if (signed_release) {
    check_signature(check, source, pointer_name, list::signed_pointer_message(*pointer), public_keys);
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
  // An expiry that is present is judged even when no keys were given.
  if (live->expires) {
    const std::string date = list::calendar_date(*live->expires);
    // The expiry second itself already counts as expired.
    if (now >= *live->expires) {
      check.problems.push_back("the pointer expired on " + date + ": publish the live build again to re-sign it");
    } else {
      // Whole days, rounded down: 172799 seconds left reads as 1 day, and anything under 86400 as
      // 0.
      const std::int64_t days = (*live->expires - now) / 86400;
      check.notes.push_back("the pointer expires on " + date + ", in " + std::to_string(days) + " days");
      if (*live->expires - now <= kResignWarning.count()) {
        check.notes.push_back("re-signing is due: publish the live build again before " + date);
      }
    }
  }

  const std::string manifest_file = manifest_name(live->build);
  const auto manifest = source.read(manifest_file, list::kManifestLimit);
  if (!manifest) {
    check.problems.push_back(manifest_file + " " + manifest.error() +
                             ": copy the build's manifest before its pointer, or publish again");
    return check;
  }
  if (signed_release) {
    check_signature(check, source, manifest_file, list::signed_manifest_message(live->build, *manifest), public_keys);
  }
  const auto files = list::read_build_manifest(*manifest, live->build);
  if (!files) {
    check.problems.push_back(manifest_file + ": " + files.error() + ": publish the build again from its folder");
    return check;
  }
  check.notes.push_back(manifest_file + " passes Setup's reader: " + std::to_string(files->files.size()) + " files, " +
                        std::to_string(files->total_size) + " bytes");

  // Each distinct piece is judged once; a file's digest is taken over its
  // pieces wherever they stand.
  std::map<list::PieceRef, bool> judged;
  // Counts distinct bad pieces, including those past the listing limit.
  std::size_t bad_pieces = 0;
  for (const list::FileEntry& file : files->files) {
    const std::string_view path = files->path(file);
    download::Sha256 digest;
    bool whole = true;
    for (const list::PieceRef& piece : files->pieces_of(file)) {
      // A piece shared by two files is read twice, because each file's digest needs its bytes; the
      // map only keeps it from being counted or listed twice.
      const auto bytes = read_piece(source, piece, path);
      const auto [place, first] = judged.emplace(piece, bool(bytes));
      if (!bytes) {
        whole = false;
        // The insertion succeeds only the first time a piece is met, so its problem names the
        // first file that holds it.
        if (first && ++bad_pieces <= kPiecesListed) check.problems.push_back(bytes.error());
        // The file's remaining pieces are still read, so that other bad ones are found in the same
        // run.
        continue;
      }
      digest.update(*bytes);
    }
    // A file with a bad piece is left out, as its digest is incomplete and the piece has already
    // been reported.
    if (whole && digest.digest() != file.sha256) {
      check.problems.push_back(std::string(path) + "'s pieces don't make its SHA-256: " + std::string(kRepublish));
    }
  }
  // With 25 bad pieces, 20 are listed and this line says "and 5 more".
  if (bad_pieces > kPiecesListed) {
    check.problems.push_back("and " + std::to_string(bad_pieces - kPiecesListed) + " more pieces like those");
  }
  if (bad_pieces == 0) check.notes.push_back("all " + std::to_string(judged.size()) + " pieces are whole");

  // A patch that is missing or damaged doesn't stop an install, which then
  // takes the file's pieces; it only costs the users it was made for.
  std::size_t whole_patches = 0;
  for (const list::FilePatch& listed : files->patches) {
    const std::string name = "downloads/patches/" + listed.patch.sha256.hex() + ".zst";
    // The extra byte lets a patch that is one byte too long be read and reported as damaged by the
    // size comparison, rather than turned down by the source.
    const auto bytes = source.read(name, listed.patch.size + 1);
    const std::string of = " (of " + std::string(files->path(listed.file)) + ") ";
    if (!bytes) {
      // Patch trouble goes into the notes, not the problems, because installs still work without
      // the patch. The stored bytes are compared as they are, with no unpacking.
      check.notes.push_back("patch " + name + of + bytes.error() + ": its users fetch the file in pieces; publish "
                            "again with --patches-from to make it");
    } else if (bytes->size() != listed.patch.size || download::sha256_hex(*bytes) != listed.patch.sha256.hex()) {
      check.notes.push_back("patch " + name + of + "is damaged: its users fetch the file in pieces; publish again "
                            "with --patches-from to make it");
    } else {
      ++whole_patches;
    }
  }
  // A manifest that lists no patches gets no line about them.
  if (!files->patches.empty() && whole_patches == files->patches.size()) {
    check.notes.push_back("all " + std::to_string(whole_patches) + " patches are whole");
  }
  return check;
}

}  // namespace tolva::tools
