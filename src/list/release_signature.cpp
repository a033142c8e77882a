/*
 * Checks a signature file against a document's message and tells which public keys signed it. Keys
 * are parsed afresh from PEM on each call, and each line that decodes to a signature is tried
 * against those not yet matched, with one flag per key carrying the result. The caller must build
 * the message with the function for its kind of document, as the check itself adds no context.
 */
#include "list/release_signature.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "net/tls_stack.hpp"

namespace tolva::list {
namespace {

// Different first lines keep a signature of one kind of document from verifying as the other.
// Changing either string makes every signature made with it fail.
constexpr std::string_view kPointerContext = "tolva-release-pointer-v1\n";
constexpr std::string_view kManifestContext = "tolva-build-manifest-v1\n";
constexpr std::string_view kMalformedSignature = "a signature is malformed";

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Strict base64 of exactly one signature: 88 characters, "==" at the end;
// nullopt for any other line.
std::optional<std::string> decode_signature(std::string_view line) {
  // 64 bytes make 22 groups of three, the last one short, so 22 * 4 = 88 characters.
  constexpr std::size_t kEncodedSize = (kSignatureSize + 2) / 3 * 4;
  if (line.size() != kEncodedSize || !line.ends_with("==")) return std::nullopt;
  // The decoder alone is too lenient, as it trims blanks at the ends, so every character before
  // the padding is checked first.
  for (char c : line.substr(0, kEncodedSize - 2)) {
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!base64) return std::nullopt;
  }
  std::string raw(kEncodedSize / 4 * 3, '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                      reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
  // EVP_DecodeBlock counts the padding as zero bytes: it returns 66 for 88 characters, and the
  // resize below cuts the two extra off.
  if (decoded != static_cast<int>(raw.size())) return std::nullopt;
  raw.resize(kSignatureSize);
  return raw;
}

// Ed25519 hashes the message itself, so the digest is null and the whole message goes in one call.
// OpenSSL can return negative values for errors, so only 1 counts as success.
bool verifies(EVP_PKEY* key, std::string_view message, std::string_view signature) {
  MdCtx ctx(EVP_MD_CTX_new());
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

struct PublicKey {
  Pkey key;
  std::string id;
};

std::string key_id(EVP_PKEY* key) {
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  // `size` goes in as the buffer's room and comes back as the bytes written. A failure gives an
  // empty id, on which read_public_keys drops the key.
  if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < size; ++i) {
    id.push_back(kHex[raw[i] >> 4]);
    id.push_back(kHex[raw[i] & 0xF]);
  }
  return id;
}

std::vector<PublicKey> read_public_keys(std::span<const std::string> pems) {
  // Both functions that need OpenSSL come through here first, so this call precedes their other
  // OpenSSL work.
  net::start_tls_stack();
  std::vector<PublicKey> keys;
  for (const std::string& pem : pems) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A block that doesn't parse or holds another kind of key is skipped without an error, so
    // positions in the result needn't match those in `pems`.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) continue;
    std::string id = key_id(key.get());
    if (!id.empty()) keys.push_back({std::move(key), std::move(id)});
  }
  return keys;
}

}  // namespace

std::string signed_pointer_message(std::string_view document) {
  std::string message(kPointerContext);
  message.append(document);
  return message;
}

std::string signed_manifest_message(std::string_view build_id, std::string_view document) {
  std::string message(kManifestContext);
  message.append(build_id);
  message.push_back('\n');
  message.append(document);
  return message;
}

std::vector<std::string> release_key_ids(std::span<const std::string> public_keys) {
  std::vector<std::string> ids;
  for (PublicKey& key : read_public_keys(public_keys)) ids.push_back(std::move(key.id));
  return ids;
}

std::expected<std::vector<std::string>, std::string> check_release_signature(std::string_view message,
                                                                             std::string_view signature_file,
                                                                             std::span<const std::string> public_keys) {
  const std::vector<PublicKey> keys = read_public_keys(public_keys);
  // Without a usable key the check fails rather than passing the document as unsigned.
  if (keys.empty()) return std::unexpected("no key to check its signature with");
  // A line that isn't a signature (a comment, a later format, another
  // key's kind of signature) is passed over, so that a publisher can add
  // lines without failing the Setups already out there.
  bool any_line = false;
  bool any_signature = false;
  // Every key that signed, not just the first: the install keeps a rollback
  // floor per key, and a pointer signed by an old and a new key while keys
  // are rotated raises both.
  std::vector<bool> signed_by(keys.size(), false);
  while (!signature_file.empty()) {
    const std::size_t end = signature_file.find('\n');
    std::string_view line = signature_file.substr(0, end);
    signature_file = end == std::string_view::npos ? std::string_view() : signature_file.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    any_line = true;
    const auto signature = decode_signature(line);
    if (!signature) continue;
    any_signature = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!signed_by[i] && verifies(keys[i].key.get(), message, *signature)) signed_by[i] = true;
    }
    // Once every key has signed, further lines can't change the result.
    if (std::find(signed_by.begin(), signed_by.end(), false) == signed_by.end()) break;
  }
  std::vector<std::string> signers;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (signed_by[i]) signers.push_back(keys[i].id);
  }
  if (!signers.empty()) return signers;
  // Nothing verified, so the reason names how far the file got: no line at all, no well-formed
  // signature, or no match.
  if (!any_line) return std::unexpected("its signature is empty");
  if (!any_signature) return std::unexpected(std::string(kMalformedSignature));
  return std::unexpected("its signature doesn't match");
}

}  // namespace tolva::list
