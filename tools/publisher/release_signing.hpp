// The publisher's half of release signatures (see list/release_signature.hpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolva::tools {

// The signature file for the message, made with an Ed25519 private key in PEM
// form; or why it couldn't be made.
std::expected<std::string, std::string> sign_release_message(std::string_view message,
                                                             std::string_view private_key_pem);

}  // namespace tolva::tools
