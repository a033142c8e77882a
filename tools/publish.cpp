// tolva-publish: makes a release folder from a folder of build files.
//   tolva-publish [--sign KEY.pem]... [--sequence N] [--expires-in DAYS] INPUT_DIR RELEASE_DIR VERSION
//   tolva-publish --status RELEASE_DIR
// With --sign, the pointer and the manifest are signed with the Ed25519
// private key in KEY.pem (kept offline; see README); given twice, while the
// key is rotated, each signature file carries one line per key. The pointer
// carries a sequence (by default one above the folder's current pointer's,
// and at least the clock's seconds) and an expiry (28 days by default):
// publishing the same build again is how a pointer is re-signed before it
// expires. --status says when the folder's pointer expires, and exits 1
// when re-signing is due (within 7 days, or already past).
#include <charconv>
#include <cstdio>
#include <string_view>

#include "list/release_freshness.hpp"
#include "publisher/publisher.hpp"

namespace {

constexpr const char* kUsage =
    "usage: %s [--sign KEY.pem]... [--sequence N] [--expires-in DAYS] INPUT_DIR RELEASE_DIR VERSION\n"
    "       %s --status RELEASE_DIR\n";

template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

int status(const char* folder) {
  const auto status = tolva::tools::pointer_status(folder);
  if (!status) {
    std::fprintf(stderr, "tolva-publish: %s\n", status.error().c_str());
    return 1;
  }
  const std::string sequence = status->sequence ? std::to_string(*status->sequence) : "none";
  const std::string expires = status->expires ? tolva::list::calendar_date(*status->expires) : "never";
  std::printf("version %s, sequence %s, expires %s\n", status->version.c_str(), sequence.c_str(), expires.c_str());
  if (status->resign_due) {
    std::fprintf(stderr, "tolva-publish: warning: re-sign the pointer now (publish the live build again)\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--status") return status(argv[2]);
  tolva::tools::PublishOptions options;
  int first = 1;
  for (; first + 1 < argc && std::string_view(argv[first]).starts_with("--"); first += 2) {
    const std::string_view option = argv[first];
    const std::string_view value = argv[first + 1];
    if (option == "--sign") {
      options.signing_keys.emplace_back(value);
    } else if (option == "--sequence") {
      std::uint64_t sequence = 0;
      if (!parse_number(value, sequence)) break;
      options.sequence = sequence;
    } else if (option == "--expires-in") {
      std::int64_t days = 0;
      if (!parse_number(value, days) || days <= 0) break;
      options.expires_in = std::chrono::days(days);
    } else {
      break;
    }
  }
  if (argc - first != 3) {
    std::fprintf(stderr, kUsage, argv[0], argv[0]);
    return 2;
  }
  options.input = argv[first];
  options.output = argv[first + 1];
  options.version = argv[first + 2];
  const auto published = tolva::tools::publish_release(options);
  if (!published) {
    std::fprintf(stderr, "tolva-publish: %s\n", published.error().c_str());
    return 1;
  }
  std::printf("build %s version %s: %zu files, %llu bytes, %zu pieces (%zu stored)%s; sequence %llu, expires %s\n",
              published->build.c_str(), options.version.c_str(), published->files,
              static_cast<unsigned long long>(published->total_size), published->pieces, published->stored_pieces,
              options.signing_keys.empty() ? "" : ", signed", static_cast<unsigned long long>(published->sequence),
              tolva::list::calendar_date(published->expires).c_str());
  return 0;
}
