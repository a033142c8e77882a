// The manifest reader, path rules included, on any document: whatever it
// accepts must be safe to write under the staging folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz_check.hpp"
#include "list/build_manifest.hpp"
#include "list/path_rules.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

using tolva::fuzz::check;

namespace {

// Arbitrary bytes go to the manifest reader under this one fixed build id. A refusal only has its
// reason checked; an acceptance has its paths, piece sizes, totals and file count worked out again
// here and compared with what the reader reported.
const std::string kBuild = "0123456789abcdef0123456789abcdef01234567";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto files = tolva::list::read_build_manifest(document, kBuild);
  if (!files) {
    check(tolva::os::utf8_to_utf16(files.error()).has_value(), "the reason is valid UTF-8");
    return 0;
  }
  std::uint64_t total = 0;
  std::unordered_set<std::string> keys;
  const std::string staging = std::string("staging") + tolva::os::kPathSeparator;
  std::uint32_t next_piece = 0;
  for (const auto& file : files->files) {
    const std::string_view path = files->path(file);
    check(tolva::list::is_safe_path(path), "every accepted path is safe");
    check(keys.insert(tolva::list::name_key(path)).second, "no two accepted paths name one file");
    check(file.first_piece == next_piece, "each file's pieces follow the last one's");
    next_piece += file.piece_count;
    const std::string joined = tolva::list::local_path("staging", path);
    check(joined.starts_with(staging) && joined.size() > staging.size(), "the joined path lies inside the folder");
    // Inside means no component that climbs: every component is a name.
    std::size_t start = staging.size();
    while (start <= joined.size()) {
      const std::size_t end = std::min(joined.find(tolva::os::kPathSeparator, start), joined.size());
      const std::string_view component = std::string_view(joined).substr(start, end - start);
      check(!component.empty() && component != "." && component != "..", "no empty, . or .. component");
      start = end + 1;
    }
    std::uint64_t pieces = 0;
    for (const auto& piece : files->pieces_of(file)) {
      check(piece.size >= 1 && piece.size <= tolva::list::kMaxPieceSize, "piece sizes within bounds");
      pieces += piece.size;
    }
    check(pieces == file.size, "pieces add up to the file");
    total += file.size;
  }
  check(total == files->total_size && total <= tolva::list::kMaxBuildSize, "the total is the sum and within the limit");
  check(files->files.size() <= tolva::list::kMaxFiles, "at most the file limit");
  check(next_piece == files->pieces.size(), "every piece belongs to a file");
  return 0;
}
