/*
 * Signs a message with an Ed25519 key through OpenSSL and returns the signature as one line of
 * base64. The closing newline lets the caller join the lines of several keys into one file.
 */
#include "publisher/release_signing.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "list/release_signature.hpp"

namespace tolva::tools {

std::expected<std::string, std::string> sign_release_message(std::string_view message,
                                                             std::string_view private_key_pem) {
  // The BIO reads the caller's bytes in place, so they must stay alive until the key is parsed.
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())), &BIO_free);
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return std::unexpected("the signing key is not an Ed25519 private key in PEM form");
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string signature(list::kSignatureSize, '\0');
  std::size_t size = signature.size();
  // No digest is named because Ed25519 does its own hashing and takes the message whole. size goes
  // in as the room available and comes out as the length written.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      size != list::kSignatureSize) {
    return std::unexpected("OpenSSL couldn't sign");
  }
  // Base64 turns 64 bytes into 88 characters; the extra one is for the NUL that EVP_EncodeBlock
  // appends, which the resize drops.
  std::string encoded((list::kSignatureSize + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(size));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded + "\n";
}

}  // namespace tolva::tools
