/*
 * Hashes bytes with OpenSSL: a Sha256 object takes its input through update calls, then one digest
 * call ends it, and the free functions run that sequence over a single buffer.
 */
#include "download/sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "net/tls_stack.hpp"

namespace tolva::download {

namespace {

// Fetched once: OpenSSL 3 otherwise looks the algorithm up, under a lock
// every thread shares, at each digest.
const EVP_MD* sha256_algorithm() {
  // Threads that race here wait for one initialisation. A failed fetch stays null for the whole
  // run, and the constructor then throws each time.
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

// Defined here, where Context is complete, because unique_ptr must see the whole type to delete
// it.
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) { EVP_DigestUpdate(context_->ctx, data.data(), data.size()); }

list::Sha256Digest Sha256::digest() {
  list::Sha256Digest digest;
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, digest.bytes.data(), &length);
  return digest;
}

list::Sha256Digest sha256_of(std::span<const char> data) {
  Sha256 sha;
  sha.update(data);
  return sha.digest();
}

std::string sha256_hex(std::span<const char> data) { return sha256_of(data).hex(); }

}  // namespace tolva::download
