#include "download/sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "net/tls_stack.hpp"

namespace tolva::download {

namespace {

// Fetched once: OpenSSL 3 otherwise looks the algorithm up, under a lock
// every thread shares, at each digest.
const EVP_MD* sha256_algorithm() {
  static EVP_MD* const algorithm = [] {
    net::start_tls_stack();
    return EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }();
  return algorithm;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, sha256_algorithm(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) { EVP_DigestUpdate(context_->ctx, data.data(), data.size()); }

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, digest, &length);
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

std::string sha256_hex(std::span<const char> data) {
  Sha256 sha;
  sha.update(data);
  return sha.hex_digest();
}

}  // namespace tolva::download
