/*
 * Checks how a build manifest in JSON becomes a list of files with their pieces and patches, and
 * which reason is given when one is refused. A typical document starts valid, from file and
 * manifest, and then has one member changed or erased, so that a refusal can be traced to that
 * change. It goes through read, which writes it out as text for read_build_manifest, and reason
 * turns the outcome into one string that the tables compare. Documents that a json value can't
 * hold, such as ones with a repeated member, are written as raw text instead. The tests share
 * constants but no changing state.
 */
#include "list/build_manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolva::list {
namespace {

using nlohmann::json;

const std::string kBuild = "0123456789abcdef0123456789abcdef01234567";
// Every digit in a distinct place, so that a digest read in the wrong order shows.
const std::string kHashA = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
// Differs from kHashA, so that a test can tell a file's own digest from that of its pieces, and
// the two digests of a patch from each other.
const std::string kHashB = std::string(64, 'b');

// Builds an entry whose chunks add up to its size, as the reader demands. Full pieces come first
// and the rest goes into the last one: 300000 gives one piece of kMaxPieceSize and one of 300000 -
// kMaxPieceSize. A size of 0 skips the loop and leaves an empty chunk list, which is valid for an
// empty file.
json file(const std::string& path, std::uint64_t size) {
  json chunks = json::array();
  for (std::uint64_t left = size; left > 0;) {
    const std::uint64_t piece = std::min<std::uint64_t>(left, kMaxPieceSize);
    chunks.push_back(json::array({kHashB, piece}));
    left -= piece;
  }
  return json{{"path", path}, {"size", size}, {"sha256", kHashA}, {"chunks", chunks}};
}

// Takes the files as plain json, so that a test can also pass an object where the reader expects
// an array.
json manifest(json files) {
  return json{{"build", kBuild}, {"key", "win-x64"}, {"version", "1.2.3"}, {"files", std::move(files)}};
}

// Goes through text because the reader does its own parsing. dump writes the members of an object
// sorted by name, not in the order a test set them, so a test that needs a certain order or a
// repeated member has to hand its own string to read_build_manifest.
std::expected<BuildFiles, std::string> read(const json& document) {
  return read_build_manifest(document.dump(), kBuild);
}

// The marker for success matches no refusal, so one table can hold accepted and refused documents
// side by side.
std::string reason(const json& document) {
  const auto files = read(document);
  return files ? std::string("(accepted)") : files.error();
}

TEST(Sha256Digest, OnlyLowerCaseHexadecimalOfTheFullLength) {
  ASSERT_TRUE(Sha256Digest::from_hex(kHashA));
  EXPECT_EQ(Sha256Digest::from_hex(kHashA)->hex(), kHashA);
  // The last byte comes from the digits at 62 and 63, so this shows that the conversion reaches
  // the end of the array.
  EXPECT_EQ(Sha256Digest::from_hex(std::string(64, 'f'))->bytes[31], 0xFF);
  EXPECT_FALSE(Sha256Digest::from_hex(kHashA.substr(1)));
  EXPECT_FALSE(Sha256Digest::from_hex(kHashA + "0"));
  // The neighbours of the digits and letters, upper case, and bytes past ASCII.
  constexpr char kNotDigits[] = "/:`gAF\x00\x80\xFF ";
  // The length is passed because kNotDigits contains a zero byte, where a view made from the bare
  // pointer would stop and leave out 0x80, 0xFF and the space. The 1 taken off is the literal's
  // own terminator.
  for (const char c : std::string_view(kNotDigits, sizeof kNotDigits - 1)) {
    // 0 is the high digit of the first byte, 31 the low digit of byte 15 and 63 the low digit of
    // the last byte, so both halves of a byte and both ends of the text are tried.
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{63}}) {
      std::string text = kHashA;
      text[at] = c;
      // Without the step through unsigned char, 0x80 would print as a negative number where char
      // is signed.
      EXPECT_FALSE(Sha256Digest::from_hex(text)) << static_cast<int>(static_cast<unsigned char>(c)) << " at " << at;
    }
  }
}

TEST(ManifestUrl, PathOfTheBuild) {
  EXPECT_EQ(manifest_url("https://h", kBuild), "https://h/downloads/builds/" + kBuild + "/files-win-x64.json");
}

TEST(ReadBuildManifest, KeepsEntriesInOrder) {
  // The paths are not in alphabetical order: a reader that sorted them would put a.txt first and
  // fail below.
  json doc = manifest(json::array({file("b/z.bin", 300000), file("a.txt", 5), file("empty", 0)}));
  doc["files"][1]["exec"] = true;
  doc["files"][2]["exec"] = false;
  doc["extra"] = {{"ignored", json::array()}};
  const auto files = read(doc);
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->files.size(), 3u);
  EXPECT_EQ(files->total_size, 300005u);
  const FileEntry& first = files->files[0];
  EXPECT_EQ(files->path(first), "b/z.bin");
  EXPECT_EQ(first.sha256.hex(), kHashA);
  // The round trip through hex() would also succeed if reading and writing both reversed the
  // order. The first byte, from the digits 01, and the last, from 78, rule that out.
  EXPECT_EQ(first.sha256.bytes[0], 0x01);
  EXPECT_EQ(first.sha256.bytes[31], 0x78);
  EXPECT_EQ(first.size, 300000u);
  const auto pieces = files->pieces_of(first);
  EXPECT_EQ(std::vector<PieceRef>(pieces.begin(), pieces.end()), (std::vector<PieceRef>{{*Sha256Digest::from_hex(kHashB), kMaxPieceSize}, {*Sha256Digest::from_hex(kHashB), 300000 - kMaxPieceSize}}));
  EXPECT_EQ(files->path(1), "a.txt");
  EXPECT_EQ(files->path(2), "empty");
  EXPECT_TRUE(files->pieces_of(2).empty());
}

TEST(ReadBuildManifest, DocumentLevelReasons) {
  json other_key = manifest(json::array());
  other_key["key"] = "mac-arm64";
  json other_build = manifest(json::array());
  other_build["build"] = std::string(40, 'c');
  json no_key = manifest(json::array());
  no_key.erase("key");
  json bad_version = manifest(json::array());
  bad_version["version"] = "1.02.3";
  json null_version = manifest(json::array());
  null_version["version"] = nullptr;
  json files_object = manifest(json::object());
  json no_files = manifest(json::array());
  no_files.erase("files");

  // An array has neither a build nor a key, so it gets the same reason as a manifest for another
  // build or platform.
  EXPECT_EQ(reason(json::array()), "it describes a different app");
  EXPECT_EQ(reason(other_key), "it describes a different app");
  EXPECT_EQ(reason(other_build), "it describes a different app");
  EXPECT_EQ(reason(no_key), "it describes a different app");
  EXPECT_EQ(reason(bad_version), "its version is malformed");
  EXPECT_EQ(reason(null_version), "its version is malformed");
  EXPECT_EQ(reason(files_object), "it has no files");
  EXPECT_EQ(reason(no_files), "it has no files");
  // An empty list is accepted, so the refusals above come from the changed member and not from the
  // lack of entries.
  EXPECT_TRUE(read(manifest(json::array())));
  // The first {} is a complete value, so the fault is the text after it. A reader that stopped
  // there would complain about a different app instead.
  const auto two_documents = read_build_manifest("{} {}", kBuild);
  ASSERT_FALSE(two_documents);
  EXPECT_TRUE(two_documents.error().starts_with("not JSON: ")) << two_documents.error();
}

TEST(ReadBuildManifest, FileCountLimit) {
  json files = json::array();
  // The paths have to differ, or the document would be refused for a duplicate. Size 0 leaves the
  // chunks empty and the total at 0, so the total size limit plays no part.
  for (std::size_t i = 0; i < kMaxFiles; ++i) files.push_back(file("f" + std::to_string(i), 0));
  const auto at_limit = read(manifest(files));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->files.size(), kMaxFiles);

  // The 50001st element decides before any file is judged, even the broken first one.
  files[0]["path"] = "../escape";
  // A bare number is no valid entry either; on its own it would be reported as an unsafe path. The
  // count has to win over both faults.
  files.push_back(42);
  EXPECT_EQ(reason(manifest(files)), "it has too many files");
}

TEST(ReadBuildManifest, FileReasons) {
  // The entry under test comes second, so the reader has to pass over a good file and name the
  // right one. This also makes the duplicate case possible, where the second entry is ok itself.
  auto with = [](json entry) { return manifest(json::array({file("ok", 1), std::move(entry)})); };
  // Overwrites or adds a single member of a valid entry, so that nothing else in it can cause the
  // refusal.
  auto changed = [&](const char* member, json value) {
    json entry = file("p", 1);
    entry[member] = std::move(value);
    return with(entry);
  };
  json no_path = file("x", 1);
  no_path.erase("path");
  json no_size = file("p", 1);
  no_size.erase("size");
  json no_chunks = file("p", 1);
  no_chunks.erase("chunks");

  // An entry that is no object, or whose path is missing or no string, is reported with an empty
  // path, as there is no name to show. The mere presence of link refuses a file, even when it is
  // null. A clash is spelled as in the path below the folder: A beside a/b gives a. Folders that
  // differ only in letter case count as one, so Dir/a and dir/b are accepted together.
  const std::vector<std::pair<json, std::string>> cases = {
      {with(file("../x", 1)), "a file has an unsafe path: \"../x\""},
      {with(file("a\tb", 1)), "a file has an unsafe path: \"a\\tb\""},
      {with(no_path), "a file has an unsafe path: \"\""},
      {changed("path", 7), "a file has an unsafe path: \"\""},
      {with(42), "a file has an unsafe path: \"\""},
      {with(file("ok", 1)), "ok is listed twice"},
      {changed("link", nullptr), "p is a link, which Windows installs can't hold"},
      {changed("link", "target"), "p is a link, which Windows installs can't hold"},
      {with(no_size), "p is malformed"},
      {changed("size", nullptr), "p is malformed"},
      {changed("size", -1), "p is malformed"},
      {changed("size", 1.0), "p is malformed"},
      {changed("size", "1"), "p is malformed"},
      {changed("sha256", std::string(64, 'A')), "p is malformed"},
      {changed("sha256", std::string(63, 'a')), "p is malformed"},
      {changed("sha256", nullptr), "p is malformed"},
      {changed("exec", "yes"), "p is malformed"},
      {changed("exec", nullptr), "p is malformed"},
      {with(no_chunks), "p is malformed"},
      {changed("chunks", json::object()), "p is malformed"},
      {changed("chunks", json::array({json::array({kHashB, 0})})), "p is malformed"},
      {changed("chunks", json::array({json::array({kHashB, kMaxPieceSize + 1})})), "p is malformed"},
      {changed("chunks", json::array({json::array({kHashB, 1, 1})})), "p is malformed"},
      {changed("chunks", json::array({json::array({kHashB})})), "p is malformed"},
      {changed("chunks", json::array({json::array({1, kHashB})})), "p is malformed"},
      {changed("chunks", json::array({json::array({std::string(64, 'B'), 1})})), "p is malformed"},
      {changed("chunks", json::array({json::object({{"0", kHashB}})})), "p is malformed"},
      {changed("chunks", json::array({json::array({kHashB, 1.0})})), "p is malformed"},
      {changed("chunks", json::array()), "p's chunks don't add up to its size"},
      {manifest(json::array({file("a", 1), file("a/b", 1)})), "a is both a file and a folder"},
      {manifest(json::array({file("a/b", 1), file("a", 1)})), "a is both a file and a folder"},
      {manifest(json::array({file("a/b", 1), file("a/c", 1), file("A", 1)})), "a is both a file and a folder"},
      {manifest(json::array({file("A", 1), file("a/b", 1)})), "a is both a file and a folder"},
      {manifest(json::array({file("Readme.txt", 1), file("README.txt", 1)})), "README.txt is listed twice"},
      {manifest(json::array({file("Dir/a", 1), file("dir/b", 1)})), "(accepted)"},
      {with(file("CONOUT$", 1)), "a file has an unsafe path: \"CONOUT$\""},
      {with(file("bin/com\xC2\xB2.dll", 1)), "a file has an unsafe path: \"bin/com\xC2\xB2.dll\""},
      {with(file("LONGFI~1.TXT", 1)), "a file has an unsafe path: \"LONGFI~1.TXT\""},
  };
  for (const auto& [document, expected] : cases) EXPECT_EQ(reason(document), expected) << document.dump();
}

TEST(ReadBuildManifest, RulesApplyInOrderWithinAFile) {
  // Unsafe beats duplicate beats link beats malformed beats the piece sum.
  json entry = file("p", 1);
  entry["link"] = 1;
  entry["size"] = "x";
  EXPECT_EQ(reason(manifest(json::array({entry}))), "p is a link, which Windows installs can't hold");
  json sum = file("p", 1);
  // The entry keeps its single piece of 1 byte, so a size of 2 is well formed but no longer
  // matches the sum.
  sum["size"] = 2;
  json malformed = file("q", 1);
  malformed["sha256"] = 1;
  // Swapping the two entries swaps the reason, so each file is judged to the end before the next.
  // A separate first pass for malformed entries would report q both times.
  EXPECT_EQ(reason(manifest(json::array({sum, malformed}))), "p's chunks don't add up to its size");
  EXPECT_EQ(reason(manifest(json::array({malformed, sum}))), "q is malformed");
}

TEST(ReadBuildManifest, TotalSizeLimitIsInclusive) {
  // The two halves reach the limit exactly only while kMaxBuildSize is even; with an odd limit the
  // division would lose a byte and the comparison of the total would fail.
  json half = file("a", kMaxBuildSize / 2);
  json other_half = file("b", kMaxBuildSize / 2);
  const auto exact = read(manifest(json::array({half, other_half})));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->total_size, kMaxBuildSize);
  EXPECT_EQ(reason(manifest(json::array({half, other_half, file("c", 1)}))), "it is larger than Setup accepts");
}

TEST(ReadBuildManifest, LastOfARepeatedMemberCounts) {
  // Raw text, because a json object holds one value per name. The size of -1 must not refuse the
  // file before the 0 after it is read. The second file first lists a piece of 3 bytes and then
  // one of 1 byte, so its size of 1 fits only if the earlier list is dropped.
  const std::string document = R"({"build":"x","build":")" + kBuild +
                               R"(","key":"win-x64","version":"1.0.0","files":[{"path":"a","size":-1,"size":0,)"
                               R"("sha256":")" + kHashA + R"(","chunks":[],"path":"b"},)"
                               R"({"path":"a/longer/name","chunks":[[")" + kHashB + R"(",3]],"size":1,"sha256":")" +
                               kHashA + R"(","chunks":[[")" + kHashA + R"(",1]],"path":"c"},)"
                               R"({"path":"d","size":2,"sha256":")" + kHashA + R"(","chunks":[[")" + kHashB +
                               R"(",2]]}]})";
  const auto files = read_build_manifest(document, kBuild);
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->files.size(), 3u);
  EXPECT_EQ(files->path(0), "b");
  EXPECT_EQ(files->path(1), "c");
  EXPECT_EQ(files->path(2), "d");
  ASSERT_EQ(files->pieces_of(1).size(), 1u);
  EXPECT_EQ(files->pieces_of(1)[0], (PieceRef{*Sha256Digest::from_hex(kHashA), 1}));
  // This file follows the one whose first chunks were replaced, so its range must not be shifted
  // by the dropped piece.
  ASSERT_EQ(files->pieces_of(2).size(), 1u);
  EXPECT_EQ(files->pieces_of(2)[0], (PieceRef{*Sha256Digest::from_hex(kHashB), 2}));
  EXPECT_EQ(files->total_size, 3u);
}

TEST(ReadBuildManifest, SignedZeroIsNoSize) {
  // Raw text again, since an integer in a json value can't be a negative zero. With no chunks a
  // size of 0 is valid, so the sign alone decides.
  auto with_size = [](std::string_view size) {
    return R"({"build":")" + kBuild + R"(","key":"win-x64","version":"1.0.0","files":[{"path":"a","size":)" +
           std::string(size) + R"(,"sha256":")" + kHashA + R"(","chunks":[]}]})";
  };
  EXPECT_TRUE(read_build_manifest(with_size("0"), kBuild));
  const auto negative_zero = read_build_manifest(with_size("-0"), kBuild);
  ASSERT_FALSE(negative_zero);
  EXPECT_EQ(negative_zero.error(), "a is malformed");
}

TEST(ReadBuildManifest, NestedValuesElsewhereAreIgnored) {
  json doc = manifest(json::array({file("a", 1)}));
  // dump puts meta after chunks in the entry, and after build and files at the top level. As the
  // last of a repeated member counts, a reader that lost track of nesting would take these values
  // in place of the real ones.
  doc["files"][0]["meta"] = {{"path", "../evil"}, {"chunks", json::array({json::array({1, 2, 3})})}};
  doc["meta"] = {{"files", "none"}, {"build", 1}};
  const auto files = read(doc);
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(files->path(0), "a");
  EXPECT_EQ(files->pieces_of(0).size(), 1u);
}

// The parameters are json so that a test can pass a wrong type, such as an array for a digest.
json patch(json from, json sha256, json size) {
  return json{{"from", std::move(from)}, {"sha256", std::move(sha256)}, {"size", std::move(size)}};
}

TEST(ReadBuildManifest, PatchesAreReadBesideTheirFile) {
  json patched = file("app.exe", 5);
  patched["patches"] = json::array({patch(kHashA, kHashB, 3), patch(kHashB, kHashA, 4)});
  // A member the reader doesn't know inside a patch is ignored, as anywhere.
  patched["patches"][1]["method"] = "zstd";
  json other = file("lib.dll", 2);
  other["patches"] = json::array({patch(kHashB, kHashB, 1)});
  // Files with and without patches alternate, so a range that began or ended in the wrong place
  // would show up at a neighbour.
  const auto files = read(manifest(json::array({file("a", 1), patched, file("b", 1), other})));
  ASSERT_TRUE(files) << files.error();
  EXPECT_TRUE(files->patches_of(0).empty());
  ASSERT_EQ(files->patches_of(1).size(), 2u);
  EXPECT_EQ(files->patches_of(1)[0].patch.from, *Sha256Digest::from_hex(kHashA));
  EXPECT_EQ(files->patches_of(1)[0].patch.sha256, *Sha256Digest::from_hex(kHashB));
  EXPECT_EQ(files->patches_of(1)[0].patch.size, 3u);
  EXPECT_EQ(files->patches_of(1)[1].patch.size, 4u);
  EXPECT_TRUE(files->patches_of(2).empty());
  ASSERT_EQ(files->patches_of(3).size(), 1u);
  EXPECT_EQ(files->patches_of(3)[0].patch.size, 1u);
  EXPECT_EQ(files->total_size, 9u);  // patches change nothing of the file itself
}

TEST(ReadBuildManifest, MalformedPatchesRefuseTheManifest) {
  auto with_patches = [](json patches) {
    json entry = file("p", 1);
    entry["patches"] = std::move(patches);
    return manifest(json::array({file("ok", 1), std::move(entry)}));
  };
  json missing_from = patch(kHashA, kHashB, 1);
  missing_from.erase("from");
  json missing_size = patch(kHashA, kHashB, 1);
  missing_size.erase("size");
  const std::string malformed = "p's patches are malformed";
  // One bad patch refuses the whole manifest, even after a good one. An empty array is accepted,
  // but null is not. The count limit is inclusive, and its case repeats one identical patch, so
  // repetition is no fault in itself.
  const std::vector<std::pair<json, std::string>> cases = {
      {with_patches(json::array()), "(accepted)"},
      {with_patches(json::object()), malformed},
      {with_patches(nullptr), malformed},
      {with_patches(json::array({1})), malformed},
      {with_patches(json::array({json::array({kHashA, kHashB, 1})})), malformed},
      {with_patches(json::array({missing_from})), malformed},
      {with_patches(json::array({missing_size})), malformed},
      {with_patches(json::array({patch(std::string(64, 'A'), kHashB, 1)})), malformed},
      {with_patches(json::array({patch(kHashA, std::string(63, 'b'), 1)})), malformed},
      {with_patches(json::array({patch(kHashA, kHashB, 0)})), malformed},
      {with_patches(json::array({patch(kHashA, kHashB, -1)})), malformed},
      {with_patches(json::array({patch(kHashA, kHashB, 1.5)})), malformed},
      {with_patches(json::array({patch(kHashA, kHashB, kMaxBuildSize + 1)})), malformed},
      {with_patches(json::array({patch(kHashA, json::array({kHashB}), 1)})), malformed},
      {with_patches(json::array({patch(kHashA, kHashB, 1), 2})), malformed},
      {with_patches(json(std::vector<json>(kMaxPatchesPerFile, patch(kHashA, kHashB, 1)))), "(accepted)"},
      {with_patches(json(std::vector<json>(kMaxPatchesPerFile + 1, patch(kHashA, kHashB, 1)))), malformed},
  };
  for (const auto& [document, expected] : cases) EXPECT_EQ(reason(document), expected) << document.dump();
}

TEST(ReadBuildManifest, PatchesWrittenAgainReplaceTheOnesBefore) {
  const std::string first = R"({"from":")" + kHashA + R"(","sha256":")" + kHashB + R"(","size":7})";
  const std::string second = R"({"from":")" + kHashB + R"(","sha256":")" + kHashA + R"(","size":9})";
  // The sizes tell the lists apart: appending would give two patches, and keeping the first list
  // would give 7.
  const std::string document = R"({"build":")" + kBuild + R"(","key":"win-x64","version":"1.0.0","files":[)"
                               R"({"path":"a","size":0,"sha256":")" + kHashA + R"(","chunks":[],)"
                               R"("patches":[)" + first + R"(],"patches":[)" + second + R"(]}]})";
  const auto files = read_build_manifest(document, kBuild);
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->patches_of(0).size(), 1u);
  EXPECT_EQ(files->patches_of(0)[0].patch.size, 9u);
}

TEST(PatchUrl, NamedByTheirDigest) {
  EXPECT_EQ(patch_url("https://example.test", *Sha256Digest::from_hex(kHashA)),
            "https://example.test/downloads/patches/" + kHashA + ".zst");
}

}  // namespace
}  // namespace tolva::list
