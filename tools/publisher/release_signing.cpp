/*
 * Wraps OpenSSL's Ed25519 support to sign a message, derive a public key and create a key pair.
 * Signing and deriving both start at read_private_key, which yields null for anything but an
 * Ed25519 key, so the two report a bad key in the same words. OpenSSL objects are held in
 * unique_ptrs with their own free functions, so early returns release them. PEM text is built in
 * memory BIOs and copied out as strings before it is returned or written to disk.
 */
#include "publisher/release_signing.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "list/release_signature.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"

namespace tolva::tools {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey read_private_key(std::string_view pem) {
  // The BIO reads the caller's bytes in place without copying them, which works because it doesn't
  // outlive this call.
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  // PEM can hold other kinds of key, such as RSA; those parse but are dropped here, so callers
  // need only test for null.
  if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

constexpr std::string_view kNotAKey = "the signing key is not an Ed25519 private key in PEM form";

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which is freed with the BIO, hence the copy.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Writes just the public half, even though the key passed in holds both; an empty string means
// failure.
std::string public_pem(EVP_PKEY* key) {
  const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return {};
  return bio_text(bio.get());
}

}  // namespace

std::expected<std::string, std::string> sign_release_message(std::string_view message,
                                                             std::string_view private_key_pem) {
  const Pkey key = read_private_key(private_key_pem);
  if (!key) return std::unexpected(std::string(kNotAKey));
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string signature(list::kSignatureSize, '\0');
  std::size_t size = signature.size();
  // No digest is named because Ed25519 does its own hashing, and it has to be given the whole
  // message in one call. The size goes in as the room available and comes back as the length
  // written, so it is compared again afterwards.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      size != list::kSignatureSize) {
    return std::unexpected("OpenSSL couldn't sign");
  }
  // Base64 turns each 3 bytes, or part of 3, into 4 characters: 64 bytes give (64 + 2) / 3 * 4 =
  // 88, and one more is for the NUL that EVP_EncodeBlock appends.
  std::string encoded((list::kSignatureSize + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(size));
  // The returned length leaves out the NUL, so this trims the string to 88 characters; the newline
  // then makes 89.
  encoded.resize(static_cast<std::size_t>(length));
  return encoded + "\n";
}

std::expected<std::string, std::string> public_key_of(std::string_view private_key_pem) {
  const Pkey key = read_private_key(private_key_pem);
  if (!key) return std::unexpected(std::string(kNotAKey));
  std::string pem = public_pem(key.get());
  if (pem.empty()) return std::unexpected("OpenSSL couldn't write the public key");
  return pem;
}

std::expected<void, std::string> make_key_pair(const std::filesystem::path& private_key) {
  const std::u8string native = private_key.u8string();
  const std::string private_path(native.begin(), native.end());
  const std::string public_path = private_path + ".pub.pem";
  // Both names are checked before a key is generated, so a clash over either one leaves no half of
  // a new pair behind.
  for (const std::string& path : {private_path, public_path}) {
    if (os::path_kind(path) != os::PathKind::Missing) {
      return std::unexpected(path + " exists already, and keygen never replaces a key: choose another name");
    }
  }
  const Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  // No cipher or passphrase is given, so the private key's PEM is unencrypted and its protection
  // rests on the file's permissions.
  if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::unexpected("OpenSSL couldn't make a key");
  }
  const std::string private_text = bio_text(bio.get());
  const std::string public_text = public_pem(key.get());
  auto write_new = [](const std::string& path, const std::string& text, bool owner_only) -> std::expected<void, std::string> {
    auto file = owner_only ? os::File::create_new_private(path) : os::File::create_new(path);
    if (!file) return std::unexpected("can't create " + path + ": " + file.error().text());
    if (auto written = file->write_all_at(text, 0); !written) {
      return std::unexpected("can't write " + path + ": " + written.error().text());
    }
    // A failed flush counts as a failed write, so success isn't reported before the flush has gone
    // through.
    if (auto flushed = file->flush(); !flushed) return std::unexpected("can't write " + path + ": " + flushed.error().text());
    return {};
  };
  if (auto written = write_new(private_path, private_text, true); !written) {
    (void)os::remove_file(private_path);
    return written;
  }
  if (auto written = write_new(public_path, public_text, false); !written) {
    (void)os::remove_file(public_path);
    (void)os::remove_file(private_path);
    return written;
  }
  return {};
}

}  // namespace tolva::tools
