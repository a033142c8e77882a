// The publisher's half of release signatures (see list/release_signature.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolva::tools {

// The signature file for the message, made with an Ed25519 private key in PEM
// form; or why it couldn't be made.
std::expected<std::string, std::string> sign_release_message(std::string_view message,
                                                             std::string_view private_key_pem);

// The public half of an Ed25519 private key, as a PEM "PUBLIC KEY" block.
std::expected<std::string, std::string> public_key_of(std::string_view private_key_pem);

// A new Ed25519 key pair: the private key in PEM (PKCS #8) at `private_key`,
// created for its owner alone, and its public half (the form Setup's build
// takes) at `private_key` + ".pub.pem". Neither may exist already.
std::expected<void, std::string> make_key_pair(const std::filesystem::path& private_key);

}  // namespace tolva::tools
