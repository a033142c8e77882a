// Release signatures: the publisher signs the release pointer and each build
// manifest with an offline Ed25519 key, and Setup checks them against the
// public keys built into it before it believes either document.
//
// A signature file is published beside its document, its URL the document's
// with ".sig" appended. It holds one or more lines, each the standard base64
// form of a 64-byte Ed25519 signature (several lines let a release be signed
// by an old and a new key while keys are rotated). Other lines (comments,
// later formats) are passed over; trailing blanks don't count. What is signed is a fixed
// context line followed by the document's exact bytes; a manifest's context
// also names its build id, so the manifest of one build can't pass for
// another's. The pointer names its build id and version itself.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::list {

inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::size_t kSignatureFileLimit = 4096;
inline constexpr std::size_t kSignatureSize = 64;

// The bytes a signature covers.
std::string signed_pointer_message(std::string_view document);
std::string signed_manifest_message(std::string_view build_id, std::string_view document);

// A key's id: its 32 raw bytes in lower-case hexadecimal. The ids of the
// Ed25519 keys among `public_keys` (PEM "PUBLIC KEY" blocks), in their order.
std::vector<std::string> release_key_ids(std::span<const std::string> public_keys);

// When lines of the signature file are valid signatures of the message by
// keys among `public_keys`, the ids of those keys (each once, in the keys'
// order); otherwise the reason, in lower case and without a full stop.
std::expected<std::vector<std::string>, std::string> check_release_signature(std::string_view message,
                                                                             std::string_view signature_file,
                                                                             std::span<const std::string> public_keys);

}  // namespace tolva::list
