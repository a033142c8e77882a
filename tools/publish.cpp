// tolva-publish: makes a release folder from a folder of build files.
//   tolva-publish INPUT_DIR RELEASE_DIR VERSION
#include <cstdio>

#include "publisher/publisher.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT_DIR RELEASE_DIR VERSION\n", argv[0]);
    return 2;
  }
  const auto published = tolva::tools::publish_release({argv[1], argv[2], argv[3]});
  if (!published) {
    std::fprintf(stderr, "tolva-publish: %s\n", published.error().c_str());
    return 1;
  }
  std::printf("build %s version %s: %zu files, %llu bytes, %zu pieces (%zu stored)\n", published->build.c_str(),
              argv[3], published->files, static_cast<unsigned long long>(published->total_size), published->pieces,
              published->stored_pieces);
  return 0;
}
