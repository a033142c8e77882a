// Installs from a release folder (a share, a USB stick): the server's layout
// read from disk, with the same checks, and what a folder that can't serve
// the release says.
#include <gtest/gtest.h>

#include "download/sha256.hpp"
#include "install/release_layout.hpp"
#include "install/run_outcome.hpp"
#include "os/path.hpp"
#include "support/install_fixture.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// app.asar is short enough to be stored as a single piece, which lets the test of a damaged piece
// find it by the hash of the file's whole content.
const std::vector<std::pair<std::string, std::string>> kBuild = {
    {"Tolva.exe", std::string(300000, 'F') + "folder"},
    {"resources/app.asar", std::string(90000, 'a')},
};

// Nothing listens there: a run that reaches for the network fails.
constexpr std::string_view kNoServer = "https://127.0.0.1:1";

// Publishes a release into a folder of its own before each test, apart from the fixture's server,
// which holds nothing until a test publishes there. Tests pass that folder as the base or as the
// folder beside Setup, and may damage it freely since each test gets a new one.
class ReleaseFolderTest : public testing::InstallTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the install folder, the server and the state used by
    // the helpers below come from it.
    InstallTest::SetUp();
    // The input is needed only while publishing: the release folder holds its own stored form of
    // the files, so this one may go when SetUp ends.
    TempFolder input;
    for (const auto& [path, content] : kBuild) write_file(input.path() / path, content);
    const auto result = tools::publish_release({input.path(), release.path(), "2.1.0"});
    // A fatal failure in SetUp keeps the test body from running, so no test meets a half-made
    // release.
    ASSERT_TRUE(result) << result.error();
    published = *result;
  }

  // base takes the place of the server's address and may be a folder's path; beside is the folder
  // a run may find by itself. With the defaults there is no folder beside Setup and the network is
  // allowed.
  std::expected<void, text::Failure> install_from(const std::string& base, const std::string& beside = {},
                                                bool offline = false) {
    InstallJob job{folder(), base, true, state};
    job.beside_folder = beside;
    job.offline = offline;
    return run_install(job);
  }
  std::string release_folder() const { return release.string(); }
  // Directory order isn't specified, so the paths are sorted to give a number the same piece as
  // long as the folder doesn't change. at() throws if there are fewer pieces than asked for.
  fs::path piece(std::size_t number) const {
    std::vector<fs::path> pieces;
    for (const auto& entry : fs::directory_iterator(release.path() / "downloads" / "chunks")) {
      pieces.push_back(entry.path());
    }
    std::ranges::sort(pieces);
    return pieces.at(number);
  }
  // Holds only for the release made in SetUp; a test that installs one from the server has to
  // compare with that one's build.
  void expect_installed() {
    EXPECT_EQ(read_file(folder_path() / "current"), published.build + "\n");
    EXPECT_EQ(read_file(folder_path() / "app" / published.build / "Tolva.exe"), kBuild[0].second);
    EXPECT_EQ(state->progress.bytes_done, published.total_size);
  }

  TempFolder release;
  tools::Published published;
};

TEST_F(ReleaseFolderTest, InstallsFromAFolderWithoutTheNetwork) {
  const auto installed = install_from(release_folder());
  ASSERT_TRUE(installed) << installed.error();
  expect_installed();
}

TEST_F(ReleaseFolderTest, AReleaseBesideSetupIsFoundByItself) {
  // The base address leads nowhere, so success shows that the release came from the folder beside
  // Setup.
  const auto installed = install_from(std::string(kNoServer), release_folder());
  ASSERT_TRUE(installed) << installed.error();
  expect_installed();
}

TEST_F(ReleaseFolderTest, OfflineWithoutAFolderTouchesNoServer) {
  TempFolder empty;
  // Having no folder beside Setup and having one without a release in it must end alike.
  for (const std::string& beside : {std::string(), empty.string()}) {
    // The address is that of the running test server, so the refusal comes from the offline
    // setting and not from a connection that failed.
    const auto refused = install_from(server.base_url(), beside, /*offline=*/true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kNoReleaseFolderText);
    EXPECT_EQ(RunResult::failed(refused.error()).exit_code(), kExitUnreachable);
    EXPECT_FALSE(fs::exists(folder_path() / "current"));
  }
}

TEST_F(ReleaseFolderTest, AMissingPieceIsNamedAndNothingChanges) {
  const fs::path gone = piece(1);
  fs::remove(gone);
  // A folder given as the base and one found beside Setup must fail with the same words and the
  // same exit code.
  for (const bool beside : {false, true}) {
    const auto refused = beside ? install_from(std::string(kNoServer), release_folder(), /*offline=*/true)
                                : install_from(release_folder(), {}, /*offline=*/true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Couldn't download Tolva: the release folder lacks downloads/chunks/" +
                                   gone.filename().string() + ".");
    // The folder was found but is incomplete, so the code is the one for a rejected release and
    // not the one for an unreachable source.
    EXPECT_EQ(RunResult::failed(refused.error()).exit_code(), kExitReleaseRejected);
    EXPECT_FALSE(fs::exists(folder_path() / "current"));
    EXPECT_FALSE(fs::exists(folder_path() / "app" / published.build));
  }
}

// What a folder may hold in place of the release, each told in its words and
// refused before anything is installed.
TEST_F(ReleaseFolderTest, AFolderThatCantServeTheReleaseIsRefused) {
  const fs::path downloads = release.path() / "downloads";
  const std::string name = release_folder();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string error;
    int exit_code;
  };
  // Taken while the release is whole. The name stays right for every case, since the folder is
  // restored with the same names after each.
  const fs::path first = piece(0);
  const std::string first_name = "downloads/chunks/" + first.filename().string();
  const std::vector<Case> cases = {
      {"no pointer", [&] { fs::remove(downloads / "rollout.json"); },
       "Couldn't reach " + name + ": the release folder lacks downloads/rollout.json.", kExitReleaseRejected},
      {"a pointer past its limit",
       [&] { write_file(downloads / "rollout.json", std::string(list::kReleasePointerLimit + 1, ' ')); },
       "Couldn't reach " + name + ": the response body is larger than request limit: " +
           std::to_string(list::kReleasePointerLimit) + ".",
       kExitUnreachable},
      {"a folder in a piece's place",
       [&] {
         fs::remove(first);
         fs::create_directory(first);
       },
       "Couldn't download Tolva: " + first_name +
           " in the release folder is a link or not a plain file, which Setup doesn't read.",
       kExitReleaseRejected},
  };
  // Each round saves the release, damages it, expects the refusal and restores it, so that every
  // case starts from a whole release and shows one fault only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder saved;
    // Into a folder not there yet: a copy over an existing one fails on Windows.
    fs::copy(release.path(), saved.path() / "release", fs::copy_options::recursive);
    c.make();
    const auto refused = install_from(name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_EQ(RunResult::failed(refused.error()).exit_code(), c.exit_code);
    EXPECT_FALSE(fs::exists(folder_path() / "current"));
    // The damaged folder is deleted before the copy back. A copy laid over it would meet the
    // folder that stands in a piece's place.
    fs::remove_all(release.path());
    fs::copy(saved.path() / "release", release.path(), fs::copy_options::recursive);
  }
  const auto nowhere = install_from(name + "-not-there");
  ASSERT_FALSE(nowhere);
  // The path appears twice, first as the source that couldn't be reached and then in the reason.
  EXPECT_EQ(nowhere.error(), "Couldn't reach " + name + "-not-there: there is no folder at " + name + "-not-there.");
}

// --layout: the live release from the server, proved, into a folder that
// then installs without the server.
TEST_F(ReleaseFolderTest, ALayoutOfTheServersReleaseInstallsOffline) {
  tools::Published served;
  ASSERT_NO_FATAL_FAILURE(publish(kBuild, "3.0.0", &served));
  TempFolder target;
  const std::string copy = (target.path() / "Tolva release").string();
  const auto laid_out = run_layout(LayoutJob{copy, server.base_url(), state});
  ASSERT_TRUE(laid_out) << laid_out.error();
  EXPECT_EQ(laid_out->build, served.build);
  const fs::path from = fs::path(server.served_folder()) / "downloads";
  const fs::path to = fs::path(copy) / "downloads";
  EXPECT_EQ(read_file(to / "rollout.json"), read_file(from / "rollout.json"));
  // Relative to downloads, so that the same path serves for the server's side and for the copy.
  const fs::path manifest = fs::path("builds") / served.build / "files-win-x64.json";
  EXPECT_EQ(read_file(to / manifest), read_file(from / manifest));
  std::size_t pieces = 0;
  for (const auto& entry : fs::directory_iterator(to / "chunks")) {
    EXPECT_EQ(read_file(entry.path()), read_file(from / "chunks" / entry.path().filename())) << entry.path();
    ++pieces;
  }
  // The loop compares only the pieces that were copied and wouldn't notice one left out; the count
  // closes that gap.
  EXPECT_EQ(pieces, served.stored_pieces);
  EXPECT_EQ(state->progress.bytes_done, state->progress.bytes_in_all.load());

  // The address is dead and the run is offline, so everything it installs has to come from the
  // copy.
  const auto installed = install_from(std::string(kNoServer), copy, /*offline=*/true);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(folder_path() / "current"), served.build + "\n");
}

TEST_F(ReleaseFolderTest, ALayoutStopsAtADamagedPieceBeforeThePointer) {
  tools::Published served;
  ASSERT_NO_FATAL_FAILURE(publish(kBuild, "3.0.1", &served));
  // Pieces are found by the hash of their unpacked content. The file has 90000 bytes, fewer than
  // the 262144 of the cut, so substr returns all of it and the one hash names its only piece.
  const fs::path piece = tools::piece_path(server.served_folder(), download::sha256_hex(kBuild[1].second.substr(0, 262144)));
  ASSERT_TRUE(fs::exists(piece)) << piece;
  // The replacement unpacks without error and to the right length, 90000 bytes, so only the
  // checksum can tell that it is wrong.
  write_file(piece, tools::gzip_piece(std::string(90000, 'b')));
  TempFolder target;
  const auto refused = run_layout(LayoutJob{target.string(), server.base_url(), state});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Couldn't download Tolva: a piece of Tolva didn't match its checksum.");
  EXPECT_EQ(RunResult::failed(refused.error()).exit_code(), kExitReleaseRejected);
  // The pointer and the manifest may be written only after the pieces are proved. A layout that
  // stops early then leaves no folder that passes for a release.
  EXPECT_FALSE(fs::exists(target.path() / "downloads" / "rollout.json"));
  EXPECT_FALSE(fs::exists(target.path() / "downloads" / "builds" / served.build / "files-win-x64.json"));
}

TEST_F(ReleaseFolderTest, ALayoutIntoAFileIsRefused) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuild, "3.0.2"));
  TempFolder target;
  // A plain file takes the name of the folder that the layout has to make.
  write_file(target.path() / "downloads", "a file where the folder goes");
  const auto refused = run_layout(LayoutJob{target.string(), server.base_url(), state});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (target.path() / "downloads").string() +
                                 " is not a folder Setup can copy the release into.");
  // The trouble lies with the target and not with the release or the server, so the general
  // failure code applies.
  EXPECT_EQ(RunResult::failed(refused.error()).exit_code(), kExitFailed);
}

#ifndef _WIN32
// A link below the folder could lead the reader anywhere on the disk: the
// folder's parts are plain folders and files or nothing.
TEST_F(ReleaseFolderTest, LinksBelowTheFolderAreRefused) {
  const fs::path chunks = release.path() / "downloads" / "chunks";
  TempFolder elsewhere;
  // The real pieces move away and a link leads to them, so their content is still right and the
  // link is the only reason to refuse.
  fs::rename(chunks, elsewhere.path() / "chunks");
  fs::create_directory_symlink(elsewhere.path() / "chunks", chunks);
  const auto refused = install_from(release_folder());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Couldn't download Tolva: downloads/chunks in the release folder is a link or not a plain file, which "
            "Setup doesn't read.");
  // remove deletes the link itself and not the folder it points at, so the pieces can then move
  // back.
  fs::remove(chunks);
  fs::rename(elsewhere.path() / "chunks", chunks);
  // Looked up only after the folder is back. From here on the folders are plain and a single piece
  // is the link, which covers the other level of the check.
  const fs::path first = piece(0);
  fs::rename(first, elsewhere.path() / "piece");
  fs::create_symlink(elsewhere.path() / "piece", first);
  const auto through_link = install_from(release_folder());
  ASSERT_FALSE(through_link);
  EXPECT_NE(through_link.error().english().find("downloads/chunks/" + first.filename().string() + " in the release folder is a link"),
            std::string::npos)
      << through_link.error();
}
#endif

}  // namespace
}  // namespace tolva::install
