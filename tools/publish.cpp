// tolva-publish: makes a release folder from a folder of build files.
//   tolva-publish [--sign KEY.pem] INPUT_DIR RELEASE_DIR VERSION
// With --sign, the pointer and the manifest are signed with the Ed25519
// private key in KEY.pem (kept offline; see README).
#include <cstdio>
#include <string_view>

#include "publisher/publisher.hpp"

int main(int argc, char** argv) {
  tolva::tools::PublishOptions options;
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--sign") {
    options.signing_key = argv[2];
    first = 3;
  }
  if (argc - first != 3) {
    std::fprintf(stderr, "usage: %s [--sign KEY.pem] INPUT_DIR RELEASE_DIR VERSION\n", argv[0]);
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
  std::printf("build %s version %s: %zu files, %llu bytes, %zu pieces (%zu stored)%s\n", published->build.c_str(),
              options.version.c_str(), published->files, static_cast<unsigned long long>(published->total_size),
              published->pieces, published->stored_pieces, options.signing_key.empty() ? "" : ", signed");
  return 0;
}
