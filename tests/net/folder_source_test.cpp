// Which names a release folder is asked for: the release's own, and nothing
// a crafted address could reach beside them.
#include "net/folder_source.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.hpp"

namespace tolva::net {
namespace {

namespace fs = std::filesystem;

// A path to append to the folder's own string, and the error expected back. The kind tells two
// failures apart: FolderLacks means the name was accepted but no such file exists, BadUri means
// the name itself was refused.
struct NameCase {
  std::string below;  // after the folder
  HttpErrorKind kind;  // what an empty release folder answers
};

TEST(FolderSource, OnlyTheReleasesOwnNamesAreOpened) {
  testing::TempFolder folder;
  // The chunks folder has to exist so that "/downloads/chunks/../../secret.txt" leads to a real
  // file; its refusal then can't be mistaken for a file that is missing.
  fs::create_directories(folder.path() / "downloads" / "chunks");
  std::ofstream(folder.path() / "downloads" / "con") << "not the release's";
  std::ofstream(folder.path() / "secret.txt") << "not the release's";
  // A build is 40 lowercase hex digits and a digest 64. The refused rows below bend this one step
  // at a time: 64 capitals, 63 digits, or the right digest with the other folder's ending.
  const std::string build(40, 'a'), digest(64, 'b');
  const std::vector<NameCase> cases = {
      {"/downloads/rollout.json", HttpErrorKind::FolderLacks},
      {"/downloads/rollout.json.sig", HttpErrorKind::FolderLacks},
      {"/downloads/builds/" + build + "/files-win-x64.json", HttpErrorKind::FolderLacks},
      {"/downloads/builds/" + build + "/files-win-x64.json.sig", HttpErrorKind::FolderLacks},
      {"/downloads/chunks/" + digest + ".gz", HttpErrorKind::FolderLacks},
      {"/downloads/patches/" + digest + ".zst", HttpErrorKind::FolderLacks},
      {"/downloads/patches/" + digest + ".gz", HttpErrorKind::BadUri},
      {"/downloads/chunks/" + digest + ".zst", HttpErrorKind::BadUri},
      {"/downloads/con", HttpErrorKind::BadUri},
      {"/secret.txt", HttpErrorKind::BadUri},
      {"/downloads/../secret.txt", HttpErrorKind::BadUri},
      {"/downloads/chunks/../../secret.txt", HttpErrorKind::BadUri},
      {"/downloads/chunks/" + std::string(64, 'B') + ".gz", HttpErrorKind::BadUri},
      {"/downloads/chunks/" + digest.substr(1) + ".gz", HttpErrorKind::BadUri},
      {"/downloads/chunks/" + digest + ".gz:stream", HttpErrorKind::BadUri},
      {"/downloads/builds/" + build + "/../rollout.json", HttpErrorKind::BadUri},
      {"/downloads/builds/" + build + "/rollout.json", HttpErrorKind::BadUri},
      {"/downloads/rollout.json/", HttpErrorKind::BadUri},
      {"/downloads//rollout.json", HttpErrorKind::BadUri},
      {"\\downloads\\rollout.json", HttpErrorKind::BadUri},
  };
  const std::atomic<bool> cancel{false};
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.below);
    bool read = false;
    // The sink's assignment both records that data came and returns true to go on. The limit of 1
    // MiB is far above the planted files, so size can't be what stops a read.
    const auto got = read_from_folder(folder.string(), folder.string() + c.below, 1 << 20,
                                      [&](std::span<const char>) { return read = true; }, cancel, {});
    // Must come before error(), which may not be called on a result that holds a value.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_FALSE(read);
  }
  // An address of another folder than the one the agent reads.
  const auto elsewhere = read_from_folder(folder.string(), folder.string() + "-other/downloads/rollout.json", 1 << 20,
                                          [](std::span<const char>) { return true; }, cancel, {});
  // The address begins with the folder's whole text and goes on with "-other", so a bare
  // comparison of prefixes would let it through.
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind, HttpErrorKind::BadUri);
}

TEST(FolderSource, AResourceComesWholeWithinItsLimit) {
  testing::TempFolder folder;
  fs::create_directories(folder.path() / "downloads");
  const std::string pointer(300000, 'p');
  // The temporary stream closes at the end of this statement, so all 300000 bytes are in the file
  // before it is read.
  std::ofstream(folder.path() / "downloads" / "rollout.json", std::ios::binary) << pointer;
  const std::atomic<bool> cancel{false};
  std::string body;
  std::uint64_t hinted = 0;
  const std::string url = folder.string() + "/downloads/rollout.json";
  const auto sink = [&](std::span<const char> data) {
    body.append(data.data(), data.size());
    return true;
  };
  // The limit is inclusive: 300000 bytes pass a limit of 300000, and fail below at 299999.
  ASSERT_TRUE(read_from_folder(folder.string(), url, pointer.size(), sink, cancel,
                               [&](std::uint64_t size) { hinted = size; }));
  EXPECT_EQ(body, pointer);
  EXPECT_EQ(hinted, pointer.size());
  const auto too_long = read_from_folder(folder.string(), url, pointer.size() - 1, sink, cancel, {});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, HttpErrorKind::BodyTooLarge);
  // Set before the call, on a file that was just read whole under the same limit, so only the flag
  // can account for the failure.
  const std::atomic<bool> cancelled{true};
  const auto stopped = read_from_folder(folder.string(), url, pointer.size(), sink, cancelled, {});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpErrorKind::Cancelled);
}

}  // namespace
}  // namespace tolva::net
