// SHA-256 throughput of the digest the download uses, to tell whether
// OpenSSL took its fast paths (SHA extensions give several times the speed of
// plain x86-64 code) on this build: natively, or under Wine for Windows.
//   sha256_speed [MIB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/sha256.hpp"

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const std::string block(1 << 20, '\x5a');
  tolva::download::Sha256 sha;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < mib; ++i) sha.update(block);
  const auto digest = sha.digest();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu MiB in %.3f s: %.0f MiB/s (%s...)\n", mib, seconds, static_cast<double>(mib) / seconds,
              digest.hex().substr(0, 8).c_str());
  return 0;
}
