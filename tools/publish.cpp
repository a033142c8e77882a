// tolva-publish: makes, checks, compares and prunes release folders, and
// makes the key pair that signs them. `tolva-publish --help` describes every
// command and option.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/release_freshness.hpp"
#include "publisher/build_diff.hpp"
#include "publisher/publisher.hpp"
#include "publisher/release_check.hpp"
#include "publisher/release_copy.hpp"
#include "publisher/release_prune.hpp"
#include "publisher/release_signing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolva;

// 0: done; 1: refused, failed, or (check) a release Setup would refuse;
// 2: the command line itself is wrong.
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// The number of builds prune keeps when --keep is absent. The help text spells the same 3 out by
// hand, so the two have to change together.
constexpr std::size_t kDefaultKeep = 3;

// Written to stdout as it stands, so line breaks and indentation here are what the user sees. The
// defaults and limits in it are plain text, not taken from the constants the code checks against.
// The raw string ends at the first closing parenthesis followed by a double quote, so the text
// can't contain that pair.
constexpr std::string_view kHelp = R"(tolva-publish: makes the release folder that Setup installs from, and keeps it sound.

  tolva-publish [publish] [OPTIONS] INPUT_DIR RELEASE_DIR VERSION
      Turns INPUT_DIR (the build's files, Tolva.exe at its top) into build VERSION
      in RELEASE_DIR and makes it live: pieces under downloads/chunks/, then the
      manifest under downloads/builds/<build>/, then downloads/rollout.json, each
      signature before its document, so that a copy in progress never points at
      something missing. Publishing the live build again re-signs its pointer.
      --sign KEY.pem    sign with this Ed25519 private key; give it twice while
                        the key is rotated. Without it the release is unsigned,
                        which every shipped Setup refuses.
      --sequence N      the pointer's sequence (default: one above the live
                        pointer's, and at least the clock's seconds); it must be
                        above the live pointer's, at most 2^53 - 1.
      --expires-in DAYS the pointer's lifetime, 1 to 90 days (default 28).
      --reuse-version   publish other content under a version already published.
      --patches-from BUILD
                        a build published in RELEASE_DIR (its id or version)
                        that users update from; give it once for each. Every
                        file that changed since gets a zstd patch from its
                        version there (under downloads/patches/), kept only
                        when it costs at most three quarters of the pieces it
                        spares; says what an update from each costs.
      --dry-run         say what would be written, and what the update costs a
                        user of the live build; write nothing.

  tolva-publish status RELEASE_DIR          (also --status RELEASE_DIR)
      The live pointer's version, sequence and expiry; exits 1 when re-signing
      is due (within 7 days, or past). Only the pointer: check judges the rest.

  tolva-publish check [--key PUBLIC.pem]... RELEASE_DIR|https://SERVER
      Everything a Setup checks, before users do: both signatures against the
      public keys given, the pointer's expiry, the manifest by Setup's own
      reader, every piece present, within its size, unpacking to its size and
      its name's SHA-256, every file's SHA-256. Exits 0 only when a Setup built
      with those keys (or, without --key, with none) would install the release.
      Works as well on a mirror's copy of the folder, or on what a server or
      mirror serves, given its base address (the one Setup is built with).

  tolva-publish copy [--build BUILD]... RELEASE_DIR|https://SERVER DESTINATION
      Copies the live release into DESTINATION (a folder or share, made if
      missing) in the server's layout, for a mirror, a closed network or a USB
      stick that Setup installs from (its --source, or beside it): every piece
      of the live build, proved by its SHA-256 as it goes, then the manifest,
      then the pointer, each signature before its document, the pointer last.
      Pieces DESTINATION already holds whole are kept.
      --build BUILD     also copy this build (its id); give it once a build.
      Then run check on DESTINATION.

  tolva-publish diff [--in RELEASE_DIR] BUILD_A BUILD_B
      Files added, removed and changed from A to B, the pieces they share, and
      what a user of A downloads to update to B. A build is its folder
      (RELEASE_DIR/downloads/builds/<build>) or manifest; with --in, also a build
      id, a version published there, or live.

  tolva-publish keygen NAME
      Makes an Ed25519 key pair: the private key NAME (PEM, readable by its owner
      alone), for --sign, and its public half NAME.pub.pem, for keys/ and
      TOLVA_RELEASE_PUBLIC_KEYS. Never replaces a file.

  tolva-publish prune [--keep N] [--dry-run] RELEASE_DIR
      Removes the builds older than the last N published (default 3) and the
      pieces none of the builds kept uses; the live build is always kept.
      --dry-run says what would go and removes nothing.

  tolva-publish --help
      This text.

Exit status: 0 done, 1 refused or (check) a release Setup would refuse, 2 a
command line that is wrong.
)";

// Returns the exit status as well as printing, so that a command can end with `return
// usage_error(...)`. The message goes to stderr, which leaves stdout to the results.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "tolva-publish: %s (tolva-publish --help describes every command)\n", message.c_str());
  return kUsage;
}

// The counterpart of usage_error for a command line that was well formed but whose work was
// refused or failed. It leaves out the pointer to --help, which wouldn't help there.
int refused(const std::string& message) {
  std::fprintf(stderr, "tolva-publish: %s\n", message.c_str());
  return kRefused;
}

// Accepts the text only if the whole of it is one number that fits T. std::from_chars skips no
// spaces and takes no leading plus, and it takes a minus sign only for signed types, so "-1" fails
// for an unsigned T. For "12x" it stops at the x, short of the end, and the result is false
// although `out` already holds 12: callers may use `out` only after true.
template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A command's words: its options (each with a value or none) and the rest.
struct Words {
  // A multimap because options such as --sign may be repeated. Equal keys stay in the order they
  // were inserted, which is the order on the command line; last() and all() both rely on that. A
  // flag is stored with an empty value.
  std::multimap<std::string, std::string> options;
  std::vector<std::string> positional;
  // Empty when the words were read to the end. Otherwise reading stopped at the fault and the
  // other two members hold only what came before it, so a command has to test this first.
  std::string error;
  // For options that make sense once: the last one given wins, so `--sequence 5 --sequence 9`
  // yields "9". The empty range is ruled out first, because std::prev needs an element to step
  // back to.
  std::optional<std::string> last(const std::string& name) const {
    const auto range = options.equal_range(name);
    if (range.first == range.second) return std::nullopt;
    return std::prev(range.second)->second;
  }
  // For options that may be repeated: the values in command-line order, or an empty vector when
  // the option wasn't given.
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> values;
    for (auto [it, end] = options.equal_range(name); it != end; ++it) values.push_back(it->second);
    return values;
  }
  bool has(const std::string& name) const { return options.contains(name); }
};

// `with_value` and `flags` are the command's options; anything else that
// begins with "--" is named as unknown.
Words read_words(int argc, char** argv, int first, const std::vector<std::string_view>& with_value,
                 const std::vector<std::string_view>& flags, std::string_view command) {
  // `first` is the index in argv where the command's own words begin: 2 after a command word, 1
  // when publish is run without one. Options and positional words may be mixed in any order.
  Words words;
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Only a double dash marks an option, so "-" or "-x" counts as a positional word.
    if (options_end || !word.starts_with("--")) {
      words.positional.emplace_back(word);
    } else if (word == "--") {
      // The "--" itself is dropped and everything after it is positional, which lets a folder
      // whose name begins with two dashes be given.
      options_end = true;
    } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
      words.options.emplace(word, "");
    } else if (std::find(with_value.begin(), with_value.end(), word) != with_value.end()) {
      // An option's value is the next word, whatever it looks like, and ++i below steps over it so
      // that it isn't read again as a word of its own. Names are compared whole, so the form
      // `--keep=5` is not split and ends as an unknown option.
      if (i + 1 >= argc) {
        words.error = std::string(word) + " needs a value";
        return words;
      }
      words.options.emplace(word, argv[++i]);
    } else {
      words.error = "unknown option " + std::string(word) + " for " + std::string(command);
      return words;
    }
  }
  return words;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 pieces".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Prints the paths that differ, then the totals, then the cost of the update. `pieces_of_b` is the
// release folder in which the new build's pieces are looked up to learn their stored size; the
// unpacked size comes from the diff itself and needs no files.
void print_diff(const tools::BuildDiff& diff, const fs::path& pieces_of_b) {
  for (const std::string& path : diff.added) std::printf("  + %s\n", path.c_str());
  for (const std::string& path : diff.removed) std::printf("  - %s\n", path.c_str());
  for (const std::string& path : diff.changed) std::printf("  ~ %s\n", path.c_str());
  std::printf("files: %zu added, %zu removed, %zu changed, %zu unchanged\n", diff.added.size(), diff.removed.size(),
              diff.changed.size(), diff.unchanged);
  std::printf("pieces: %zu in the new build, %zu of them in the old one too\n", diff.pieces, diff.shared_pieces);
  std::uint64_t stored = 0;
  std::size_t unstored = 0;
  for (const list::PieceRef& piece : diff.downloads) {
    // The overload with an error code keeps a missing piece from throwing. On an error file_size
    // returns the largest value of its type, so the size may be added only when there was none.
    std::error_code error;
    const auto size = fs::file_size(tools::piece_path(pieces_of_b, piece.sha256.hex()), error);
    if (error) ++unstored;
    else stored += size;
  }
  std::printf("a user of the old build downloads %s, %llu bytes unpacked", plural(diff.downloads.size(), "piece", "pieces").c_str(),
              static_cast<unsigned long long>(diff.download_bytes));
  // The served size is printed only if every piece to download was found; a partial sum would pass
  // for the full cost. In a dry run of publish, pieces that are still to be written have no file
  // yet, so this part is left out whenever the update needs one of them.
  if (unstored == 0) std::printf(", %llu bytes as served", static_cast<unsigned long long>(stored));
  std::printf("\n");
}

// Prints one line for each entry in `updates`, and nothing when there are none. The dry run passes
// the plan's figures, a real run those that write_release returned.
void print_update_costs(const tools::Published& published) {
  for (const tools::UpdateCost& cost : published.updates) {
    std::printf("an update from %s (%s) downloads %llu bytes with %s, %llu bytes in pieces alone\n",
                cost.version.c_str(), cost.build.c_str(), static_cast<unsigned long long>(cost.patched_bytes),
                plural(cost.patches, "patch", "patches").c_str(), static_cast<unsigned long long>(cost.pieces_bytes));
  }
}

// Works in stages: the command line is turned into options, the folders are checked, a plan is
// made and checked, and only then is the release written. Faults in the command line, key files
// included, return 2 before the release folder is looked at; later failures return 1. A dry run
// goes through the same checks and leaves just before write_release.
int publish(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {"--sign", "--sequence", "--expires-in", "--patches-from"},
                                 {"--reuse-version", "--dry-run"}, "publish");
  if (!words.error.empty()) return usage_error(words.error);
  // The count also catches a mistyped command, since main hands an unknown first word to publish:
  // `chekc DIR` arrives here as two positional words.
  if (words.positional.size() != 3) {
    return usage_error("publish takes INPUT_DIR RELEASE_DIR VERSION, " + std::to_string(words.positional.size()) +
                       " given");
  }
  tools::PublishOptions options;
  for (const std::string& key : words.all("--sign")) {
    // Judged before the build is read: a wrong key file is the commonest slip.
    const auto pem = tools::read_whole_file(fs::path(key));
    if (!pem) return usage_error("--sign " + pem.error());
    // Deriving the public half is the test that the file holds a usable private key. A readable
    // file that fails it still counts as a command-line mistake, hence status 2.
    if (!tools::public_key_of(*pem)) {
      return usage_error("--sign " + key + " is not an Ed25519 private key in PEM form: give the private key that "
                         "keygen made, not its .pub.pem");
    }
    // Only the path is kept; the key text read above goes away at the end of this turn of the
    // loop. Several keys keep the order in which they were given.
    options.signing_keys.emplace_back(key);
  }
  // When the option is absent, options.sequence keeps its initial state, and the default is not
  // chosen here. Only the form of the number is judged at this point, not how it compares with the
  // live pointer's.
  if (const auto sequence = words.last("--sequence")) {
    std::uint64_t value = 0;
    if (!parse_number(*sequence, value)) return usage_error("--sequence takes a whole number, not \"" + *sequence + "\"");
    options.sequence = value;
  }
  if (const auto days = words.last("--expires-in")) {
    std::int64_t value = 0;
    // The parse comes first, so the range is tested only on a value that was really read. Both
    // ends are allowed: 1 and the maximum pass, 0 and one above the maximum don't. The limit and
    // the message share one constant, but the help text repeats the number by hand.
    if (!parse_number(*days, value) || value < 1 || value > tools::kMaxPointerLifetime.count()) {
      return usage_error("--expires-in takes 1 to " + std::to_string(tools::kMaxPointerLifetime.count()) +
                         " days, not \"" + *days + "\"; publish again to re-sign before it expires");
    }
    options.expires_in = std::chrono::days(value);
  }
  options.patches_from = words.all("--patches-from");
  options.input = fs::path(words.positional[0]);
  options.output = fs::path(words.positional[1]);
  options.version = words.positional[2];
  // Tested on the text alone, so a malformed version is reported as a usage error before any
  // folder is checked or the build is planned.
  if (!list::is_version(options.version)) {
    return usage_error("the version \"" + options.version + "\" must look like 1.2.3 (three whole numbers, no leading zeros)");
  }
  tools::GuardRails rails;
  rails.reuse_version = words.has("--reuse-version");
  const bool dry_run = words.has("--dry-run");

  // The order matters: the folders are checked before a plan is made from them, and
  // check_publish_plan needs the finished plan as input. Each step returns its own error at once,
  // so later steps can count on the earlier ones having passed.
  if (auto checked = tools::check_publish_folders(options); !checked) return refused(checked.error());
  auto plan = tools::plan_release(options);
  if (!plan) return refused(plan.error());
  if (auto checked = tools::check_publish_plan(options, *plan, rails); !checked) return refused(checked.error());
  // A warning, not a refusal: the run goes on and the exit status doesn't change. It comes after
  // the checks, so a refused release doesn't show it, and before the dry run's report, so a
  // rehearsal does.
  if (options.signing_keys.empty()) {
    std::fprintf(stderr,
                 "tolva-publish: WARNING: this release is UNSIGNED. Every shipped Setup checks release signatures\n"
                 "tolva-publish: WARNING: and will refuse it: publish again with --sign KEY.pem.\n");
  }
  // A reference into `plan`, used for the dry run's report. Once the release has been written, the
  // figures are taken from `written` instead.
  const tools::Published& published = plan->published;
  if (dry_run) {
    std::printf("would publish build %s version %s: %zu files, %llu bytes, %zu pieces (%zu distinct)\n",
                published.build.c_str(), options.version.c_str(), published.files,
                static_cast<unsigned long long>(published.total_size), published.pieces, published.stored_pieces);
    std::printf("would write %s (%llu bytes before compression), %s, then %s with sequence %llu, "
                "expiring %s\n",
                plural(published.new_pieces, "new piece", "new pieces").c_str(),
                static_cast<unsigned long long>(published.new_bytes),
                tools::as_utf8(tools::manifest_path(options.output, published.build)).c_str(),
                tools::as_utf8(tools::pointer_path(options.output)).c_str(),
                static_cast<unsigned long long>(published.sequence), list::calendar_date(published.expires).c_str());
    // The comparison is an extra: without a live build, or if that build can't be loaded, the
    // report simply goes on without it and the status stays 0. The live build is the old side of
    // the diff and the planned files are the new one.
    if (plan->live) {
      if (auto live = tools::load_build(plan->live->build, options.output)) {
        std::printf("from the live build %s (version %s):\n", live->build.c_str(), live->version.c_str());
        print_diff(tools::diff_builds(live->files, plan->files), options.output);
      }
    }
    print_update_costs(published);
    return 0;
  }
  // Writes from the same plan that was checked above, so what was judged is what is passed on. The
  // summary is printed only after this has succeeded.
  const auto written = tools::write_release(options, *plan);
  if (!written) return refused(written.error());
  print_update_costs(*written);
  std::printf("build %s version %s: %zu files, %llu bytes, %zu pieces (%zu stored, %zu new)%s; sequence %llu, expires %s\n",
              written->build.c_str(), options.version.c_str(), written->files,
              static_cast<unsigned long long>(written->total_size), written->pieces, written->stored_pieces,
              written->new_pieces, options.signing_keys.empty() ? ", UNSIGNED" : ", signed",
              static_cast<unsigned long long>(written->sequence), list::calendar_date(written->expires).c_str());
  return 0;
}

// Prints the pointer's state to stdout first and the warning to stderr after it, so a script gets
// the values even when re-signing is due.
int status(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {}, {}, "status");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 1) return usage_error("status takes RELEASE_DIR");
  const auto status = tools::pointer_status(fs::path(words.positional[0]));
  if (!status) return refused(status.error());
  // The sequence and the expiry are both optional in the pointer; a missing one is shown as a word
  // instead of being treated as an error.
  const std::string sequence = status->sequence ? std::to_string(*status->sequence) : "none";
  const std::string expires = status->expires ? list::calendar_date(*status->expires) : "never";
  std::printf("version %s, sequence %s, expires %s\n", status->version.c_str(), sequence.c_str(), expires.c_str());
  // refused() is borrowed here for its exit status: 1 lets a scheduled job notice that re-signing
  // is due, although the pointer was read without trouble.
  if (status->resign_due) return refused("warning: re-sign the pointer now (publish the live build again)");
  return 0;
}

// Keeps two kinds of failure apart: a bad key file or address is a usage error with status 2,
// while a release with problems is reported in full and gives 1. The problems are collected in the
// result, so one run can list several.
int check(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {"--key"}, {}, "check");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 1) return usage_error("check takes RELEASE_DIR or an https:// address");
  // Holds the keys' PEM text, not their paths, because check_release is given the contents.
  // Without --key it stays empty, which stands for a Setup built with no keys.
  std::vector<std::string> keys;
  for (const std::string& path : words.all("--key")) {
    auto key = tools::read_whole_file(fs::path(path));
    if (!key) return usage_error("--key " + path + ": " + key.error());
    // Looks only for the PEM label. A private key carries a different label, so handing over the
    // wrong half of the pair is caught here with a message that says which file to give.
    if (key->find("-----BEGIN PUBLIC KEY-----") == std::string::npos) {
      return usage_error("--key " + path + " is not a public key in PEM form: give the .pub.pem half");
    }
    keys.push_back(std::move(*key));
  }
  const std::string& place = words.positional[0];
  if (place.starts_with("http://")) return usage_error("Setup fetches releases over https only: give an https:// address");
  const auto source = place.starts_with("https://") ? tools::server_source(place) : tools::folder_source(fs::path(place));
  const tools::ReleaseCheck result = tools::check_release(*source, keys, tools::seconds_now());
  // The notes are printed even when there are problems, so the output also shows which checks did
  // pass.
  for (const std::string& note : result.notes) std::printf("ok: %s\n", note.c_str());
  for (const std::string& problem : result.problems) std::printf("PROBLEM: %s\n", problem.c_str());
  if (!result.installable()) {
    std::printf("Setup would refuse this release: %s\n", plural(result.problems.size(), "problem", "problems").c_str());
    return kRefused;
  }
  std::printf("Setup would install build %s, version %s\n", result.build.c_str(), result.version.c_str());
  return 0;
}

// Chooses its source the same way as check, from a folder or a server, and leaves the copying and
// its order to copy_release. The extra builds named with --build are passed on as given; an empty
// list adds none.
int copy(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {"--build"}, {}, "copy");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 2) return usage_error("copy takes RELEASE_DIR or an https:// address, and DESTINATION");
  const std::string& place = words.positional[0];
  if (place.starts_with("http://")) return usage_error("Setup fetches releases over https only: give an https:// address");
  const auto source = place.starts_with("https://") ? tools::server_source(place) : tools::folder_source(fs::path(place));
  const auto copied = tools::copy_release(*source, fs::path(words.positional[1]), words.all("--build"));
  if (!copied) return refused(copied.error());
  // The live build is told from the others by its id, since the result holds them all in one list.
  for (const std::string& build : copied->builds) {
    std::printf("%s build %s\n", build == copied->live_build ? "live" : "copied", build.c_str());
  }
  std::printf("%s, %s written (%llu bytes); the pointer last\n", plural(copied->pieces, "piece", "pieces").c_str(),
              plural(copied->pieces_written, "piece", "pieces").c_str(),
              static_cast<unsigned long long>(copied->bytes_written));
  return 0;
}

// The order of the two arguments matters: A is the old build and B the new one, so swapping them
// turns added files into removed ones and changes what has to be downloaded.
int diff(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {"--in"}, {}, "diff");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 2) return usage_error("diff takes BUILD_A BUILD_B");
  // Stays empty without --in. Both builds are looked up with the same value, so one release folder
  // serves for A and B alike.
  std::optional<fs::path> release;
  if (const auto in = words.last("--in")) release = fs::path(*in);
  const auto a = tools::load_build(words.positional[0], release);
  if (!a) return refused(a.error());
  const auto b = tools::load_build(words.positional[1], release);
  if (!b) return refused(b.error());
  std::printf("from %s (version %s) to %s (version %s):\n", a->build.c_str(), a->version.c_str(), b->build.c_str(),
              b->version.c_str());
  // The stored sizes are looked up in B's release folder, because the pieces to download belong to
  // B.
  print_diff(tools::diff_builds(a->files, b->files), b->release_folder);
  return 0;
}

// The files are made by make_key_pair; this only prints their names. The public file's name is put
// together again in the message below, so it has to follow any change to the suffix used there.
int keygen(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {}, {}, "keygen");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 1) return usage_error("keygen takes NAME, the private key's file");
  const fs::path name(words.positional[0]);
  if (auto made = tools::make_key_pair(name); !made) return refused(made.error());
  std::printf("private key %s (for --sign; keep it offline, readable by you alone)\n", words.positional[0].c_str());
  std::printf("public key %s.pub.pem (for keys/ and TOLVA_RELEASE_PUBLIC_KEYS)\n", words.positional[0].c_str());
  return 0;
}

int prune(int argc, char** argv, int first) {
  const Words words = read_words(argc, argv, first, {"--keep"}, {"--dry-run"}, "prune");
  if (!words.error.empty()) return usage_error(words.error);
  if (words.positional.size() != 1) return usage_error("prune takes RELEASE_DIR");
  // Starts at the default and is overwritten only by a number that parses. Zero is refused, and so
  // is "-1", because an unsigned number is read without a sign.
  std::size_t keep = kDefaultKeep;
  if (const auto value = words.last("--keep")) {
    if (!parse_number(*value, keep) || keep == 0) {
      return usage_error("--keep takes a number of builds, 1 or more, not \"" + *value + "\"");
    }
  }
  const bool dry_run = words.has("--dry-run");
  // A dry run takes the same call and gets the same lists back; the flag tells prune_release to
  // leave the files alone, and below it only changes the wording from "removed" to "would remove".
  const auto pruned = tools::prune_release(fs::path(words.positional[0]), keep, dry_run);
  if (!pruned) return refused(pruned.error());
  for (const std::string& build : pruned->kept_builds) std::printf("keep build %s\n", build.c_str());
  for (const std::string& build : pruned->removed_builds) {
    std::printf("%s build %s\n", dry_run ? "would remove" : "removed", build.c_str());
  }
  std::printf("%s %s and %s (%llu bytes); %s kept\n", dry_run ? "would remove" : "removed",
              plural(pruned->removed_pieces.size(), "piece", "pieces").c_str(),
              plural(pruned->removed_patches.size(), "patch", "patches").c_str(),
              static_cast<unsigned long long>(pruned->removed_bytes),
              plural(pruned->kept_pieces, "piece", "pieces").c_str());
  return 0;
}

}  // namespace

// Looks at the help requests first, then picks the command by its first word. Each command gets
// the whole argv with the index where its own words start, and its return value becomes the exit
// status.
int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    // Written by length with fwrite, so the text is never read as a format string and needs no
    // terminating zero.
    std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
    return 0;
  }
  // Finds --help behind any command before that command runs, so `prune --help` removes nothing.
  // It looks at every remaining word, even one that would be an option's value or that follows
  // "--". The words "-h" and "help" count only in first place.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return 0;
    }
  }
  // The form with dashes has to be matched here; if it fell through to publish, it would be
  // reported as an unknown option.
  if (command == "status" || command == "--status") return status(argc, argv, 2);
  if (command == "check") return check(argc, argv, 2);
  if (command == "diff") return diff(argc, argv, 2);
  if (command == "copy") return copy(argc, argv, 2);
  if (command == "keygen") return keygen(argc, argv, 2);
  if (command == "prune") return prune(argc, argv, 2);
  // With the word given, publish's arguments start at 2. The fallthrough below starts at 1
  // instead, so that the first word is read as an option or as INPUT_DIR and isn't lost.
  if (command == "publish") return publish(argc, argv, 2);
  // Without a command word: publish, as the tool has always taken it.
  return publish(argc, argv, 1);
}
