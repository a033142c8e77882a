// The publisher's tool as a publisher runs it: its refusals, its check of a
// release, what it says an update costs, its pruning, and a key it made
// installing through this program, which has that key built in.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "download/sha256.hpp"
#include "list/release_freshness.hpp"
#include "list/release_signature.hpp"
#include "publisher/build_diff.hpp"
#include "publisher/release_check.hpp"
#include "publisher/release_copy.hpp"
#include "publisher/release_prune.hpp"
#include "publisher/release_signing.hpp"
#include "support/file_bytes.hpp"
#include "support/install_fixture.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;
using testing::noise;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Both paths are macros handed in when the tests are compiled, so they hold for that one build
// tree. kBuiltInKey names the private half, which the tests sign with; the public half lies beside
// it under the same name plus .pub.pem.
const fs::path kTool = TOLVA_PUBLISH_PROGRAM;
const fs::path kBuiltInKey = TOLVA_KEYGEN_KEY;  // made by keygen when this program was built

// Pieces are stored under the SHA-256 of their unpacked content, so a test can find a piece's file
// from its text alone: digest_of("BBBB") is the name piece_path turns into a path.
std::string digest_of(std::string_view bytes) { return download::sha256_hex(std::span(bytes.data(), bytes.size())); }

// What one run of the tool left behind. The exit code stays -1 unless the command ended by
// exiting, a value no real exit status (0 to 255) can be mistaken for.
struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

// Runs the tool through the shell, with both output streams sent to files in `work`, which must
// exist; a later run in the same folder overwrites them. Single quotes keep spaces and $ in an
// argument literal, so an argument must hold no single quote itself. An empty string becomes ''
// and still reaches the tool as an argument, which the EmptyReleaseFolder case depends on.
ToolRun run_tool(const std::vector<std::string>& args, const fs::path& work) {
  std::string command = "'" + kTool.string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  const fs::path out = work / "tool.out", err = work / "tool.err";
  command += " >'" + out.string() + "' 2>'" + err.string() + "'";
  // std::system gives a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
  // WEXITSTATUS takes the 2 out. The output files are read only after this call, once the tool has
  // ended and they are complete.
  const int status = std::system(command.c_str());
  return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

void make_build(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, content] : files) write_file(folder / path, content);
}

// The test server's folder outlives each test: a release of its own each time.
void empty_served_folder() {
  // Two tests publish different content here, both as version 1.0.0, which the tool refuses
  // without --reuse-version, so the builds and the history both have to go first. Neither removal
  // minds a path that isn't there, so this also works before the first publication.
  const fs::path served = testing::TestServer::get().served_folder();
  fs::remove_all(served / "downloads");
  fs::remove(served / std::string(kHistoryFile));
}

// Paths relative to `folder`, with forward slashes, in a set, so that two trees compare equal
// whatever order the disk lists them in. Folders themselves don't count: a tree of empty folders
// gives an empty set. The folder must exist, since the iterator throws otherwise.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return found;
}

// Every refusal, produced by the tool itself: its exit status, its one line
// with the fix, and a release folder left as it was.
struct Refusal {
  // Also the last part of the test's name in GoogleTest, so it must be unique among the cases and
  // made of letters and digits.
  std::string name;
  std::vector<std::string> args;  // $IN: a build with Tolva.exe; $REL: a release with 1.0.0 live at sequence 100
  int exit_code;
  std::string message;  // stderr without the "tolva-publish: " prefix and the line feed
};

// GoogleTest finds this by its name and argument type when it describes a case; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ToolRefuses : public ::testing::TestWithParam<Refusal> {};

// Each case gets the whole setup afresh, though it needs only part of it: a live release, a build
// with its program a level down, an empty folder, a build with other content, a file in keygen's
// way and a key pair. $WORK in a case stands for the folder that holds them all.
TEST_P(ToolRefuses, WithTheFix) {
  const TempFolder work;
  const fs::path in = work.path() / "in", release = work.path() / "rel";
  make_build(in, {{"Tolva.exe", "the app"}, {"data.txt", "its data"}});
  make_build(work.path() / "nested", {{"bin/Tolva.exe", "the app, a level down"}});
  fs::create_directories(work.path() / "empty");
  // No command word is given, so the tool publishes. Sequence 100 is set by hand because the two
  // cases about the live sequence quote that number in their messages; left out, it would come
  // from the clock and differ from run to run.
  ASSERT_EQ(run_tool({"--sequence", "100", in.string(), release.string(), "1.0.0"}, work.path()).exit_code, 0);
  write_file(work.path() / "other" / "Tolva.exe", "other content");
  write_file(work.path() / "taken", "a file already there");
  ASSERT_TRUE(make_key_pair(work.path() / "key"));
  // Taken after the setup and before the refused run. Of the release folder, these bytes are what
  // the test compares: a pointer rewritten with even a new sequence or date would show.
  const std::string pointer = read_file(pointer_path(release));

  std::vector<std::string> args;
  for (std::string arg : GetParam().args) {
    // Works on a copy, as the test's parameter is const. One replacement per word is enough for
    // the arguments, none of which holds the same word twice: "$IN/release" becomes the input
    // folder's path followed by /release.
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"$IN", in.string()},
                                      {"$REL", release.string()}, {"$WORK", work.path().string()}}) {
      if (const auto at = arg.find(word); at != std::string::npos) arg.replace(at, word.size(), value);
    }
    args.push_back(arg);
  }
  std::string expected = GetParam().message;
  for (const auto& [word, value] : {std::pair<std::string, std::string>{"$IN", in.string()},
                                    {"$REL", release.string()}, {"$WORK", work.path().string()}}) {
    // Messages may name a folder more than once, as ReleaseInsideInput does with $IN, so this goes
    // on until the word is gone. The search starts over from the front each time, and so ends only
    // because the paths put in don't contain the words themselves.
    for (std::size_t at; (at = expected.find(word)) != std::string::npos;) expected.replace(at, word.size(), value);
  }
  const ToolRun run = run_tool(args, work.path());
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  // The whole of stderr is compared, not a part of it, so a second line, a warning or a missing
  // line feed fails the case as well. Together with the empty stdout below, it shows that the tool
  // said nothing but the refusal.
  EXPECT_EQ(run.err, "tolva-publish: " + expected + "\n");
  EXPECT_EQ(read_file(pointer_path(release)), pointer);
  EXPECT_EQ(run.out, "");
}

// Ends the messages of the cases that exit with 2, where the command line itself is wrong. Those
// that exit with 1 had a well-formed command refused for what the folders or the live release
// hold, or for a value out of bounds, and carry no hint.
const std::string kHelpHint = " (tolva-publish --help describes every command)";

// A case should have one thing wrong, so most publish $WORK/other under the unused version 1.1.0.
// The numbers sit at the limits: 9007199254740992 is 2^53, the first whole number whose upper
// neighbour a double can't hold; 0 and 91 days lie just outside 1 to 90; and 999999999999999 days,
// about 8.6e19 seconds, would not fit in 64 bits. "-1" starts with a dash, yet has to be read as
// the value of --sequence and not as another option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolRefuses,
    ::testing::Values(
        Refusal{"SequenceAtLive", {"--sequence", "100", "$WORK/other", "$REL", "1.1.0"}, 1,
                "--sequence 100 is not above the live pointer's 100, so every installed copy would refuse it as an "
                "older release: give a higher one, or leave --sequence out"},
        Refusal{"SequenceBelowLive", {"--sequence", "5", "$WORK/other", "$REL", "1.1.0"}, 1,
                "--sequence 5 is not above the live pointer's 100, so every installed copy would refuse it as an "
                "older release: give a higher one, or leave --sequence out"},
        Refusal{"SequenceTooLarge", {"--sequence", "9007199254740992", "$WORK/other", "$REL", "1.1.0"}, 1,
                "--sequence 9007199254740992 is above 9007199254740991, beyond which JSON readers that hold numbers "
                "as doubles can't tell neighbours apart: leave --sequence out, and the clock's seconds are taken"},
        Refusal{"SequenceNotANumber", {"--sequence", "-1", "$WORK/other", "$REL", "1.1.0"}, 2,
                "--sequence takes a whole number, not \"-1\"" + kHelpHint},
        Refusal{"LifetimeOverflowing", {"--expires-in", "999999999999999", "$WORK/other", "$REL", "1.1.0"}, 2,
                "--expires-in takes 1 to 90 days, not \"999999999999999\"; publish again to re-sign before it "
                "expires" + kHelpHint},
        Refusal{"LifetimeAboveTheCap", {"--expires-in", "91", "$WORK/other", "$REL", "1.1.0"}, 2,
                "--expires-in takes 1 to 90 days, not \"91\"; publish again to re-sign before it expires" + kHelpHint},
        Refusal{"LifetimeZero", {"--expires-in", "0", "$WORK/other", "$REL", "1.1.0"}, 2,
                "--expires-in takes 1 to 90 days, not \"0\"; publish again to re-sign before it expires" + kHelpHint},
        Refusal{"EmptyInput", {"$WORK/empty", "$REL", "1.1.0"}, 1,
                "the input folder $WORK/empty holds no files: give the folder that holds the build, Tolva.exe at its "
                "top"},
        Refusal{"NoRootProgram", {"$WORK/nested", "$REL", "1.1.0"}, 1,
                "the input folder $WORK/nested has no Tolva.exe at its top, which the launcher starts in every build: "
                "give $WORK/nested/bin instead"},
        Refusal{"ReleaseInsideInput", {"$IN", "$IN/release", "1.1.0"}, 1,
                "the release folder $IN/release is inside the input folder $IN, so it would be published as part of "
                "the build: put the release folder elsewhere"},
        Refusal{"EmptyReleaseFolder", {"$WORK/other", "", "1.1.0"}, 1,
                "the release folder is empty: give a folder path"},
        Refusal{"MalformedVersion", {"$WORK/other", "$REL", "1.02.0"}, 2,
                "the version \"1.02.0\" must look like 1.2.3 (three whole numbers, no leading zeros)" + kHelpHint},
        Refusal{"SigningWithThePublicHalf", {"--sign", "$WORK/key.pub.pem", "$WORK/other", "$REL", "1.1.0"}, 2,
                "--sign $WORK/key.pub.pem is not an Ed25519 private key in PEM form: give the private key that "
                "keygen made, not its .pub.pem" + kHelpHint},
        Refusal{"UnknownOption", {"--sigh", "key", "$WORK/other", "$REL", "1.1.0"}, 2,
                "unknown option --sigh for publish" + kHelpHint},
        Refusal{"TooFewWords", {"$WORK/other", "$REL"}, 2,
                "publish takes INPUT_DIR RELEASE_DIR VERSION, 2 given" + kHelpHint},
        Refusal{"CheckWithoutAPublicKey", {"check", "--key", "$WORK/other/Tolva.exe", "$REL"}, 2,
                "--key $WORK/other/Tolva.exe is not a public key in PEM form: give the .pub.pem half" + kHelpHint},
        Refusal{"PruneKeepingNone", {"prune", "--keep", "0", "$REL"}, 2,
                "--keep takes a number of builds, 1 or more, not \"0\"" + kHelpHint},
        Refusal{"PruneWithoutPointer", {"prune", "$WORK/empty"}, 1,
                "no release pointer in $WORK/empty: prune removes nothing until the live pointer can be read"},
        Refusal{"KeygenOverAFile", {"keygen", "$WORK/taken"}, 1,
                "$WORK/taken exists already, and keygen never replaces a key: choose another name"},
        Refusal{"DiffOfNoBuild", {"diff", "--in", "$REL", "1.0.0", "9.9.9"}, 1,
                "9.9.9 is no build of $REL: give a version or a build id published there, or live"}),
    [](const auto& info) { return info.param.name; });

// The one refusal that names a build id, known only once published.
TEST(ToolRefusesAVersion, WithOtherContentUnlessTold) {
  // Both builds go out as 1.0.0 and differ only in Tolva.exe, so the second one collides with the
  // first by version but not by content.
  const TempFolder work;
  make_build(work.path() / "a", {{"Tolva.exe", "one"}});
  make_build(work.path() / "b", {{"Tolva.exe", "two"}});
  const fs::path release = work.path() / "rel";
  ASSERT_EQ(run_tool({(work.path() / "a").string(), release.string(), "1.0.0"}, work.path()).exit_code, 0);
  // Read before the second run, since the refusal has to name this build and the accepted run at
  // the end has to move the pointer away from it.
  const std::string live = pointer_status(release)->build;
  const ToolRun again = run_tool({(work.path() / "b").string(), release.string(), "1.0.0"}, work.path());
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("as build " + live + " with other content"), std::string::npos) << again.err;
  // The same command as the refused one but for the option, so the option alone accounts for the
  // different outcome. The new content gets a build id of its own, although the version stays
  // 1.0.0.
  const ToolRun told = run_tool({"--reuse-version", (work.path() / "b").string(), release.string(), "1.0.0"}, work.path());
  EXPECT_EQ(told.exit_code, 0) << told.err;
  EXPECT_NE(pointer_status(release)->build, live);
}

TEST(Tool, HelpDescribesEveryCommandAndOption) {
  const TempFolder work;
  const ToolRun help = run_tool({"--help"}, work.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  // A new command or option goes into this list by hand; nothing here compares the help with what
  // the tool accepts.
  for (const char* word : {"publish", "status", "check", "copy", "diff", "keygen", "prune", "--sign", "--sequence",
                           "--build", "--expires-in", "--reuse-version", "--dry-run", "--key", "--in", "--keep", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // After a command, --help prints the same full text and does not complain of the folders that
  // are missing.
  EXPECT_EQ(run_tool({"check", "--help"}, work.path()).out, help.out);
}

TEST(Tool, WarnsLoudlyWhenUnsignedAndWritesNothingOnADryRun) {
  const TempFolder work;
  make_build(work.path() / "in", {{"Tolva.exe", "the app"}});
  const fs::path release = work.path() / "rel";
  const ToolRun dry = run_tool({"--dry-run", (work.path() / "in").string(), release.string(), "1.0.0"}, work.path());
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  // "the app" is 7 bytes and fits in one piece of the default size, hence one piece of 7 bytes.
  // The release folder must not even be created, which is why the next check looks for the folder
  // and not for files in it.
  EXPECT_NE(dry.out.find("would write 1 new piece (7 bytes before compression)"), std::string::npos) << dry.out;
  EXPECT_FALSE(fs::exists(release));
  const ToolRun published = run_tool({(work.path() / "in").string(), release.string(), "1.0.0"}, work.path());
  EXPECT_EQ(published.exit_code, 0);
  // An unsigned release is allowed, so the exit status is 0 and only the text tells. The warning
  // goes to stderr and the summary on stdout says it again, so redirecting either stream still
  // leaves one of them in sight.
  EXPECT_NE(published.err.find("WARNING: this release is UNSIGNED"), std::string::npos) << published.err;
  EXPECT_NE(published.out.find(", UNSIGNED;"), std::string::npos) << published.out;
}

// A release signed with the key built in, then damaged one way at a time.
class Check : public ::testing::Test {
 protected:
  // With pieces of four bytes, Tolva.exe is AAAA and BBBB, and data/x.txt is CCCC and the short
  // last piece DD. No piece is shared, so damage to one is blamed on exactly one file.
  void SetUp() override {
    make_build(input.path(), {{"Tolva.exe", "AAAABBBB"}, {"data/x.txt", "CCCCDD"}});
    ASSERT_NO_FATAL_FAILURE(publish());
    keys.push_back(read_file(kBuiltInKey.string() + ".pub.pem"));
  }
  // Also the fix the problems name for pieces: what was stored is judged again.
  void publish() {
    // The 4 is the piece size in bytes and the list after it holds the private keys to sign with.
    // An ASSERT leaves only the function it stands in, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with a build id that was never set.
    const auto published = publish_release({input.path(), release.path(), "1.0.0", 4, {kBuiltInKey}});
    ASSERT_TRUE(published) << published.error();
    build = published->build;
  }
  // Reads the folder anew on each call and returns the full list. The tests compare it whole and
  // in order, so a damage that sets off a second, unexpected problem fails too.
  std::vector<std::string> problems() const { return check_release(release.path(), keys, seconds_now()).problems; }
  fs::path piece(std::string_view content) const { return piece_path(release.path(), digest_of(content)); }
  std::string manifest_name() const { return "downloads/builds/" + build + "/files-win-x64.json"; }

  TempFolder input, release;
  std::string build;
  std::vector<std::string> keys;
};

TEST_F(Check, PassesAGoodReleaseThroughTheTool) {
  EXPECT_EQ(problems(), std::vector<std::string>{});
  const ToolRun run = run_tool({"check", "--key", kBuiltInKey.string() + ".pub.pem", release.string()}, input.path());
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Setup would install build " + build + ", version 1.0.0"), std::string::npos) << run.out;
}

TEST_F(Check, APieceCorrupted) {
  std::string body = read_file(piece("BBBB"));
  // A gzip file ends in eight bytes, four of CRC-32 and then four of length, so in a file of n
  // bytes the one at n - 5 is the last of the CRC. Flipping a bit there always changes it and
  // leaves the compressed data readable, so only the comparison of checksums can notice.
  body[body.size() - 5] ^= 0x40;  // the trailer's CRC-32
  write_file(piece("BBBB"), body);
  EXPECT_EQ(problems(), std::vector<std::string>{"piece " + digest_of("BBBB") +
                                                 " (of Tolva.exe) is damaged (corrupt gzip stream does not have a "
                                                 "matching checksum): publish the build again to write it afresh"});
  const ToolRun run = run_tool({"check", "--key", kBuiltInKey.string() + ".pub.pem", release.string()}, input.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Setup would refuse this release: 1 problem"), std::string::npos) << run.out;
  ASSERT_NO_FATAL_FAILURE(publish());
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(Check, APieceMissing) {
  // DD is the two bytes left of CCCCDD after one full piece, so this also covers a piece shorter
  // than the piece size.
  fs::remove(piece("DD"));
  EXPECT_EQ(problems(), std::vector<std::string>{"piece " + digest_of("DD") +
                                                 " (of data/x.txt) is missing: publish the build again to write it "
                                                 "afresh"});
}

TEST_F(Check, APieceRenamed) {
  // The rename replaces CCCC's file, so one step makes two problems: AAAA is gone, and CCCC's name
  // now holds AAAA's bytes. That file is a perfectly whole gzip stream, so its checksum passes and
  // only the SHA-256 of the unpacked content, set against the name, gives it away.
  fs::rename(piece("AAAA"), piece("CCCC"));
  EXPECT_EQ(problems(), (std::vector<std::string>{
                            "piece " + digest_of("AAAA") +
                                " (of Tolva.exe) is missing: publish the build again to write it afresh",
                            "piece " + digest_of("CCCC") +
                                " (of data/x.txt) holds other content than its name says (SHA-256 " +
                                digest_of("AAAA") + "): publish the build again to write it afresh"}));
  ASSERT_NO_FATAL_FAILURE(publish());
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

// What a server serves is checked as Setup fetches it.
TEST_F(Check, WhatAServerServes) {
  const auto& server = testing::TestServer::get();
  empty_served_folder();
  // Published with the same input and key as the fixture's release, but into the folder the server
  // serves, so the only difference in the check is that everything is fetched.
  const auto published = publish_release({input.path(), server.served_folder(), "1.0.0", 4, {kBuiltInKey}});
  ASSERT_TRUE(published) << published.error();
  const auto served = server_source(server.base_url());
  const ReleaseCheck good = check_release(*served, keys, seconds_now());
  EXPECT_EQ(good.problems, std::vector<std::string>{});
  EXPECT_EQ(good.build, published->build);
  // The source object made before is used again for the second check, so the 404 also shows that a
  // check fetches the pieces anew and keeps no answer from the one before.
  fs::remove(piece_path(server.served_folder(), digest_of("DD")));
  EXPECT_EQ(check_release(*served, keys, seconds_now()).problems,
            std::vector<std::string>{"piece " + digest_of("DD") +
                                     " (of data/x.txt) couldn't be fetched (the server answered 404): publish the "
                                     "build again to write it afresh"});
}

// While the pointer is swapped, a Setup may read the old pointer with the
// new signature file: that still matches, and a third publication drops it.
TEST_F(Check, ThePointersNewSignatureAlsoVouchesForTheOneItReplaces) {
  // The input is the same for all three publications, so the pointers have to differ in something
  // other than the build: were two of them equal, the old signature would match the third
  // pointer's file as well and the EXPECT_FALSE below would fail.
  const std::string first = read_file(pointer_path(release.path()));
  ASSERT_NO_FATAL_FAILURE(publish());
  const std::string second = read_file(pointer_path(release.path()));
  // Read after the second publication, when the file holds a signature for each of the two
  // pointers. The count at the end, two line feeds after three publications, shows that the file
  // doesn't grow: the oldest line leaves as the newest comes in.
  const std::string signature = read_file(release.path() / "downloads" / "rollout.json.sig");
  EXPECT_TRUE(list::check_release_signature(list::signed_pointer_message(first), signature, keys));
  EXPECT_TRUE(list::check_release_signature(list::signed_pointer_message(second), signature, keys));
  ASSERT_NO_FATAL_FAILURE(publish());
  const std::string third = read_file(release.path() / "downloads" / "rollout.json.sig");
  EXPECT_FALSE(list::check_release_signature(list::signed_pointer_message(first), third, keys));
  EXPECT_TRUE(list::check_release_signature(list::signed_pointer_message(second), third, keys));
  EXPECT_EQ(std::count(third.begin(), third.end(), '\n'), 2);
}

TEST_F(Check, ASignatureWrong) {
  const TempFolder keys_folder;
  ASSERT_TRUE(make_key_pair(keys_folder.path() / "other"));
  // A valid signature of the right message, made with a key that isn't in `keys`. It replaces the
  // whole file, so no line by the built-in key is left to match, while the manifest's own
  // signature stays good and adds no problem.
  const auto signature = sign_release_message(list::signed_pointer_message(read_file(pointer_path(release.path()))),
                                              read_file(keys_folder.path() / "other"));
  ASSERT_TRUE(signature);
  write_file(release.path() / "downloads" / "rollout.json.sig", *signature);
  EXPECT_EQ(problems(), std::vector<std::string>{"downloads/rollout.json: its signature doesn't match by any of the "
                                                 "keys given: sign it with the release key (publish again with "
                                                 "--sign), or give the key that signed it"});
}

TEST_F(Check, APointerExpired) {
  // The last value is the lifetime: minus one hour puts the expiry an hour before now, so nothing
  // has to wait for it. The tool takes only 1 to 90 days, which is why this goes through
  // publish_release directly.
  PublishOptions options{input.path(), release.path(), "1.0.0", 4, {kBuiltInKey}, std::nullopt, -std::chrono::hours(1)};
  const auto stale = publish_release(options);
  ASSERT_TRUE(stale) << stale.error();
  // The date comes from what was published and not from today's clock, since an hour ago may have
  // been yesterday.
  EXPECT_EQ(problems(), std::vector<std::string>{"the pointer expired on " + list::calendar_date(stale->expires) +
                                                 ": publish the live build again to re-sign it"});
}

TEST_F(Check, AManifestBreakingAPathRule) {
  std::string manifest = read_file(manifest_path(release.path(), build));
  const std::size_t at = manifest.find("data/x.txt");
  ASSERT_NE(at, std::string::npos);
  // Ten is the length of "data/x.txt". The new path would still end up inside the install folder,
  // at x.txt, so it is the .. step itself that the rule refuses, not where it leads.
  manifest.replace(at, 10, "data/../x.txt");
  write_file(manifest_path(release.path(), build), manifest);
  // Signed again with the real key over the build id and the altered text, because the old
  // signature no longer fits the changed manifest. With a good signature in place, the path rule
  // is the one thing left to object to.
  const auto signature = sign_release_message(list::signed_manifest_message(build, manifest), read_file(kBuiltInKey));
  ASSERT_TRUE(signature);
  write_file(manifest_path(release.path(), build).string() + ".sig", *signature);
  EXPECT_EQ(problems(), std::vector<std::string>{manifest_name() +
                                                 ": a file has an unsafe path: \"data/../x.txt\": publish the build "
                                                 "again from its folder"});
}

// Pieces of four bytes, figures worked out by hand: A has Tolva.exe
// AAAA BBBB CCCC, readme.txt hell o, old.txt gone; B has Tolva.exe AAAA XXXX
// CCCC, the same readme.txt, new.txt BBBB CCCC ZZ. A user of A finds AAAA
// and CCCC in Tolva.exe where B has them, and readme.txt's two; BBBB is in A
// but in another file, where Setup doesn't look, and XXXX and ZZ are new.
TEST(Diff, WhatAnUpdateCosts) {
  const TempFolder work;
  const fs::path release = work.path() / "rel";
  make_build(work.path() / "a", {{"Tolva.exe", "AAAABBBBCCCC"}, {"readme.txt", "hello"}, {"old.txt", "gone"}});
  make_build(work.path() / "b", {{"Tolva.exe", "AAAAXXXXCCCC"}, {"readme.txt", "hello"}, {"new.txt", "BBBBCCCCZZ"}});
  const auto a = publish_release({work.path() / "a", release, "1.0.0", 4});
  const auto b = publish_release({work.path() / "b", release, "1.1.0", 4});
  ASSERT_TRUE(a && b);
  // load_build takes a version or the word live, which here means 1.1.0, the one published last.
  // Both builds are published before either is loaded, so loading by version has to find one that
  // is no longer live.
  const auto from = load_build("1.0.0", release);
  const auto to = load_build("live", release);
  ASSERT_TRUE(from && to);
  const BuildDiff diff = diff_builds(from->files, to->files);
  EXPECT_EQ(diff.added, std::vector<std::string>{"new.txt"});
  EXPECT_EQ(diff.removed, std::vector<std::string>{"old.txt"});
  EXPECT_EQ(diff.changed, std::vector<std::string>{"Tolva.exe"});
  EXPECT_EQ(diff.unchanged, 1u);
  // Distinct pieces of the new build: CCCC stands in both Tolva.exe and new.txt but counts once.
  // Five shared and three to download make eight, one more than the seven there are, because BBBB
  // is in both groups: the old build has it, but in a file where it isn't looked for.
  EXPECT_EQ(diff.pieces, 7u);         // AAAA XXXX CCCC hell o BBBB ZZ
  EXPECT_EQ(diff.shared_pieces, 5u);  // AAAA CCCC hell o BBBB
  std::set<std::string> downloads;
  for (const auto& piece : diff.downloads) downloads.insert(piece.sha256.hex());
  EXPECT_EQ(downloads, (std::set<std::string>{digest_of("XXXX"), digest_of("BBBB"),
                                              digest_of("ZZ")}));
  // XXXX and BBBB at four bytes each and ZZ at two. new.txt's CCCC adds nothing, as the update
  // already has it from the old Tolva.exe.
  EXPECT_EQ(diff.download_bytes, 10u);

  // The builds are given by path this time, one as its manifest file and the other as its folder,
  // two more ways the tool accepts besides a version or live.
  const ToolRun run = run_tool({"diff", manifest_path(release, a->build).string(),
                            (release / "downloads" / "builds" / b->build).string()},
                           work.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Measured from the stored files and not written down as a number, because the size of a
  // compressed piece depends on the compressor. For pieces this small it can well be above the
  // size unpacked.
  const std::uint64_t served = fs::file_size(piece_path(release, digest_of("XXXX"))) +
                               fs::file_size(piece_path(release, digest_of("BBBB"))) +
                               fs::file_size(piece_path(release, digest_of("ZZ")));
  EXPECT_NE(run.out.find("files: 1 added, 1 removed, 1 changed, 1 unchanged\n"
                         "pieces: 7 in the new build, 5 of them in the old one too\n"
                         "a user of the old build downloads 3 pieces, 10 bytes unpacked, " +
                         std::to_string(served) + " bytes as served\n"),
            std::string::npos)
      << run.out;
}

// Three builds share a piece; the first is published again, so it is live
// and the most recent, then the third, then the second.
TEST(Prune, KeepsExactlyWhatMustStay) {
  const TempFolder work;
  const fs::path release = work.path() / "rel";
  std::vector<std::string> builds;
  for (const char* content : {"AAAABBBB", "AAAACCCC", "AAAADDDD"}) {
    const fs::path input = work.path() / content;
    make_build(input, {{"Tolva.exe", content}});
    // The count of builds so far gives the middle number, so the three go out as 1.0.0, 1.1.0 and
    // 1.2.0, with AAAABBBB first.
    const auto published = publish_release({input, release, "1." + std::to_string(builds.size()) + ".0", 4});
    ASSERT_TRUE(published) << published.error();
    builds.push_back(published->build);
  }
  ASSERT_TRUE(publish_release({work.path() / "AAAABBBB", release, "1.0.0", 4}));
  const std::set<std::string> before = files_under(release / "downloads");
  // Taken now, as the last prune deletes DDDD's file and then reports its size.
  const std::uintmax_t last_piece = fs::file_size(piece_path(release, digest_of("DDDD")));

  // Going by the latest publication the order is first, third, second, so keeping two drops the
  // second, although the first was made before it. Of its pieces only CCCC goes: AAAA is still
  // used by both builds that stay. The dry run must name all this and leave the files as they
  // were.
  const auto dry = prune_release(release, 2, true);
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_EQ(dry->kept_builds, (std::vector<std::string>{builds[0], builds[2]}));
  EXPECT_EQ(dry->removed_builds, std::vector<std::string>{builds[1]});
  EXPECT_EQ(dry->removed_pieces, std::vector<std::string>{digest_of("CCCC")});
  EXPECT_EQ(files_under(release / "downloads"), before);

  ASSERT_TRUE(prune_release(release, 2, false));
  // The exact contents, so a leftover fails as much as a loss. The releases are unsigned, hence no
  // .sig files in the list, and the check below is given no keys.
  std::set<std::string> kept{"rollout.json"};
  for (const std::string& build : {builds[0], builds[2]}) kept.insert("builds/" + build + "/files-win-x64.json");
  for (const char* piece : {"AAAA", "BBBB", "DDDD"}) kept.insert("chunks/" + digest_of(piece) + ".gz");
  EXPECT_EQ(files_under(release / "downloads"), kept);
  EXPECT_EQ(check_release(release, {}, seconds_now()).problems, std::vector<std::string>{});

  // Keeping one keeps the live build, whatever else was published.
  const ToolRun run = run_tool({"prune", "--keep", "1", release.string()}, work.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // With only the first build left, DDDD is the one piece nobody uses, so the bytes reported are
  // its file's alone, and AAAA and BBBB are the two kept.
  EXPECT_EQ(run.out, "keep build " + builds[0] + "\nremoved build " + builds[2] + "\nremoved 1 piece and 0 patches (" +
                         std::to_string(last_piece) + " bytes); 2 pieces kept\n");
}

// A release copied for a closed network: what check says of the copy, what
// Setup installs from it, and the order that keeps a copy in progress whole.
class Copy : public testing::InstallTest {
 protected:
  // The build's folder is deleted on return, so only what was stored in the release remains.
  // data/x.txt is the same in all versions, which gives them pieces in common. The result comes
  // back through a pointer because GoogleTest's ASSERT macros work only in functions that return
  // void.
  void publish_version(const std::string& content, const std::string& version, Published* published) {
    TempFolder build;
    make_build(build.path(), {{"Tolva.exe", content}, {"data/x.txt", "shared data"}});
    const auto result = publish_release({build.path(), release.path(), version, 4, {kBuiltInKey}});
    ASSERT_TRUE(result) << result.error();
    *published = *result;
  }
  ReleaseCheck check_of(const fs::path& folder) const {
    return check_release(folder, std::vector<std::string>{read_file(kBuiltInKey.string() + ".pub.pem")},
                         seconds_now());
  }
  // The names right under downloads/builds, which are build ids. It throws where that folder is
  // missing, so a copy that stopped early is tested with fs::exists instead.
  std::set<std::string> manifests_in(const fs::path& folder) const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder / "downloads" / "builds")) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  TempFolder release, work;
};

TEST_F(Copy, TheToolsCopyPassesCheckAndInstalls) {
  Published one, two;
  ASSERT_NO_FATAL_FAILURE(publish_version("version one, long enough for pieces", "1.0.0", &one));
  ASSERT_NO_FATAL_FAILURE(publish_version("version two, long enough for pieces", "2.0.0", &two));
  const fs::path copy = work.path() / "stick" / "Tolva";
  const ToolRun run = run_tool({"copy", release.string(), copy.string()}, work.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("live build " + two.build), std::string::npos) << run.out;
  // Only the live build, and no piece only the earlier one uses.
  EXPECT_EQ(manifests_in(copy), std::set<std::string>{two.build});
  EXPECT_EQ(check_of(copy).problems, std::vector<std::string>{});
  // Cut every four bytes, the first program starts "vers", "ion ", "one," and the second "vers",
  // "ion ", "two,". So "one," is a piece that only the earlier build uses, while most of the text
  // around it is shared.
  EXPECT_FALSE(fs::exists(piece_path(copy, digest_of("one,"))));
  EXPECT_TRUE(fs::exists(piece_path(copy, digest_of("two,"))));
  for (const std::string& file : files_under(copy)) {
    // The copy must be byte for byte what was published: the signatures cover the exact text of
    // the pointer and the manifests. A name ending in .partial would be a file that was begun and
    // never moved to its final name.
    EXPECT_EQ(read_file(copy / file), read_file(release.path() / file)) << file;
    EXPECT_FALSE(file.ends_with(".partial")) << file;
  }
  const auto checked = run_tool({"check", "--key", kBuiltInKey.string() + ".pub.pem", copy.string()}, work.path());
  EXPECT_EQ(checked.exit_code, 0) << checked.out;

  // The copy's path stands where the source of the release goes, so Setup reads it from the folder
  // and no server takes part.
  const auto installed = install::run_install(install::InstallJob{folder(), copy.string(), true, state});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(folder_path() / "current"), two.build + "\n");

  // Several builds: the earlier one's manifest and pieces come too.
  const fs::path both = work.path() / "both";
  // Only the earlier build is named; the live one comes along by itself, since the copied pointer
  // names it.
  const ToolRun several = run_tool({"copy", "--build", one.build, release.string(), both.string()}, work.path());
  ASSERT_EQ(several.exit_code, 0) << several.err;
  EXPECT_EQ(manifests_in(both), (std::set<std::string>{one.build, two.build}));
  std::set<std::string> published_files = files_under(release.path());
  // The history file is the publisher's own and isn't copied, so it comes out of the expected list
  // before the two trees are compared.
  published_files.erase(std::string(kHistoryFile));
  EXPECT_EQ(files_under(both), published_files);
}

TEST_F(Copy, ADamagedPieceStopsTheCopyBeforeThePointer) {
  Published one;
  ASSERT_NO_FATAL_FAILURE(publish_version("version one, long enough for pieces", "1.0.0", &one));
  const fs::path damaged = piece_path(release.path(), digest_of("vers"));
  std::string body = read_file(damaged);
  // The same byte of the gzip trailer as in APieceCorrupted: the data still unpacks and only the
  // checksum disagrees.
  body[body.size() - 5] ^= 0x40;
  write_file(damaged, body);
  const fs::path copy = work.path() / "copy";
  const ToolRun run = run_tool({"copy", release.string(), copy.string()}, work.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tolva-publish: " + release.string() + ": downloads/chunks/" + digest_of("vers") +
                         ".gz is damaged (corrupt gzip stream does not have a matching checksum)\n");
  // Without a builds folder either, the copy can't have got past the pieces: they are copied and
  // verified first, then the manifests, then the pointer. A folder stopped at this point therefore
  // names no release that it can't deliver in full.
  EXPECT_FALSE(fs::exists(copy / "downloads" / "rollout.json"));
  EXPECT_FALSE(fs::exists(copy / "downloads" / "builds"));
}

// The pointer goes last: where it can't be written, everything it names is
// already there, and an earlier copy's pointer stays as it was until then.
TEST_F(Copy, ThePointerIsWrittenLast) {
  Published one, two;
  ASSERT_NO_FATAL_FAILURE(publish_version("version one, long enough for pieces", "1.0.0", &one));
  const fs::path copy = work.path() / "copy";
  ASSERT_TRUE(copy_release(*folder_source(release.path()), copy));
  ASSERT_NO_FATAL_FAILURE(publish_version("version two, long enough for pieces", "2.0.0", &two));
  const std::string old_pointer = read_file(copy / "downloads" / "rollout.json");
  // A folder under the name the pointer is first written to makes that single write fail, while
  // all writes before it succeed. Unlike taking away permissions, it also works when the tests run
  // as root.
  fs::create_directory(copy / "downloads" / "rollout.json.partial");
  const auto stopped = copy_release(*folder_source(release.path()), copy);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(read_file(copy / "downloads" / "rollout.json"), old_pointer);
  // The new build's manifest and its signature are in place although the copy failed, and the
  // pointer still names the old build, so someone installing from this folder right now gets the
  // earlier version whole.
  EXPECT_TRUE(fs::exists(copy / "downloads" / "builds" / two.build / "files-win-x64.json.sig"));
  fs::remove(copy / "downloads" / "rollout.json.partial");
  // The same call on the same folder finishes the job once the obstacle is gone; nothing from the
  // stopped run has to be cleared away first.
  const auto copied = copy_release(*folder_source(release.path()), copy);
  ASSERT_TRUE(copied) << copied.error();
  // What was whole already stays: only the new build's own pieces are written.
  EXPECT_LT(copied->pieces_written, copied->pieces);
  EXPECT_EQ(check_of(copy).build, two.build);
  EXPECT_EQ(check_of(copy).problems, std::vector<std::string>{});
}

// A program changed by a few bytes near its start: the update from the
// build before costs its patch, a fraction of the pieces; check sees the
// patch, and prune keeps it for as long as a kept build lists it.
TEST(Patches, MadeForTheBuildsGivenCheckedAndPruned) {
  const TempFolder work;
  const fs::path release = work.path() / "rel";
  const std::string program = noise(700000, 31);
  make_build(work.path() / "a", {{"Tolva.exe", program}});
  // Seven bytes put in front move all that follows, so pieces cut at fixed offsets no longer match
  // the old ones and an update by pieces would fetch nearly the whole program. That is the case
  // where a patch pays.
  make_build(work.path() / "b", {{"Tolva.exe", "changed" + program}});
  make_build(work.path() / "c", {{"Tolva.exe", "changed again" + program}});
  ASSERT_TRUE(publish_release({work.path() / "a", release, "1.0.0"}));
  const ToolRun second = run_tool({"publish", "--patches-from", "1.0.0", (work.path() / "b").string(), release.string(),
                                   "1.1.0"},
                                  work.path());
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const std::set<std::string> stored = files_under(release / "downloads" / "patches");
  // One file changed and one earlier build was named, so there is one patch.
  ASSERT_EQ(stored.size(), 1u);
  const std::uintmax_t patch_size = fs::file_size(release / "downloads" / "patches" / *stored.begin());
  EXPECT_LT(patch_size, 2000u);
  EXPECT_NE(second.out.find("an update from 1.0.0 ("), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(") downloads " + std::to_string(patch_size) + " bytes with 1 patch, "), std::string::npos)
      << second.out;
  const ReleaseCheck checked = check_release(release, {}, seconds_now());
  EXPECT_EQ(checked.problems, std::vector<std::string>{});
  // The note is matched as a whole, count and wording included, so rewording it in check means
  // changing it here too.
  EXPECT_NE(std::ranges::find(checked.notes, "all 1 patches are whole"), checked.notes.end());
  // A damaged patch doesn't stop an install: check says what it costs.
  write_file(release / "downloads" / "patches" / *stored.begin(), "not a patch");
  // Pieces can always stand in for a patch, so the damage belongs in the notes and the list of
  // problems stays empty, unlike damage to a piece.
  const ReleaseCheck damaged = check_release(release, {}, seconds_now());
  EXPECT_EQ(damaged.problems, std::vector<std::string>{});
  EXPECT_TRUE(std::ranges::any_of(damaged.notes, [](const std::string& note) {
    return note.find("is damaged: its users fetch the file in pieces") != std::string::npos;
  }));
  // A name that isn't published is refused before anything is written.
  const ToolRun unknown = run_tool({"publish", "--patches-from", "0.9.0", (work.path() / "c").string(),
                                    release.string(), "1.2.0"},
                                   work.path());
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("no build 0.9.0 is published in the release folder"), std::string::npos) << unknown.err;

  // Published without --patches-from, so the third build lists no patch and the one stored belongs
  // to 1.1.0 alone.
  ASSERT_TRUE(publish_release({work.path() / "c", release, "1.2.0"}));
  // Keeping two leaves 1.2.0 and 1.1.0, and 1.1.0 still lists the patch. The build it starts from,
  // 1.0.0, is gone by now, which doesn't matter: the build that lists a patch decides whether it
  // stays. Once only 1.2.0 is kept, it goes.
  const auto pruned = prune_release(release, 2, false);
  ASSERT_TRUE(pruned) << pruned.error();
  EXPECT_EQ(pruned->removed_patches, std::vector<std::string>{});
  const auto last = prune_release(release, 1, false);
  ASSERT_TRUE(last) << last.error();
  // A patch is reported by the first 64 characters of its file name, the length of a SHA-256 in
  // hex, without the extension. The file is found by name although its content was overwritten
  // above.
  EXPECT_EQ(last->removed_patches, std::vector<std::string>{stored.begin()->substr(0, 64)});
  EXPECT_EQ(files_under(release / "downloads" / "patches"), std::set<std::string>{});
}

// This program checks releases against the public half of a key the tool's
// keygen made when the program was built.
class KeygenKey : public testing::InstallTest {};

TEST_F(KeygenKey, IsOwnerOnlyAndInstallsThroughSetup) {
  // The mask leaves the nine permission bits for owner, group and others, and of these only
  // reading and writing by the owner may be set, 0600 in octal.
  EXPECT_EQ(fs::status(kBuiltInKey).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  empty_served_folder();
  const TempFolder work;
  make_build(work.path() / "in", {{"Tolva.exe", "the app"}, {"data.txt", "its data"}});
  const ToolRun run = run_tool({"--sign", kBuiltInKey.string(), (work.path() / "in").string(), server.served_folder(), "1.0.0"},
                           work.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  // The `current` file names the installed build, with a line feed, so comparing it with the
  // pointer shows that what was installed is what the tool just made live.
  EXPECT_EQ(read_file(folder_path() / "current"), pointer_status(server.served_folder())->build + "\n");

  // And a key it didn't make is refused: the key built in is the one that counts.
  ASSERT_EQ(run_tool({"keygen", (work.path() / "stranger").string()}, work.path()).exit_code, 0);
  make_build(work.path() / "in", {{"Tolva.exe", "the app, next"}});
  // The tool signs with whatever private key it is given, so this publication succeeds and becomes
  // the live one. The refusal has to come from the installing side, which knows only the public
  // key built into it.
  ASSERT_EQ(run_tool({"--sign", (work.path() / "stranger").string(), (work.path() / "in").string(),
                      server.served_folder(), "1.1.0"},
                     work.path())
                .exit_code,
            0);
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().english().find("its signature doesn't match"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace tolva::tools
