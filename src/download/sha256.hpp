// SHA-256 digests in the lower-case hexadecimal form the manifest uses.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace tolva::download {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const char> data);
  // 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256_hex(std::span<const char> data);

}  // namespace tolva::download
