// SHA-256 digests, as bytes or in the lower-case hexadecimal form the manifest uses.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "list/digest.hpp"

namespace tolva::download {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const char> data);
  // The object is spent afterwards.
  list::Sha256Digest digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

list::Sha256Digest sha256_of(std::span<const char> data);
std::string sha256_hex(std::span<const char> data);  // 64 lower-case hexadecimal digits

}  // namespace tolva::download
