// A release folder (a local folder, a USB stick, a share) read as the release
// server is read: the same resources under the same names, each handed to
// the caller's sink as a response body would be, so that every check after
// the fetch is the same whatever carried the release.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string_view>

#include "net/http_agent.hpp"
#include "net/http_error.hpp"

namespace tolva::net {

// Whether a base address names a folder rather than a server: anything
// without a scheme.
bool is_release_folder(std::string_view base);

// The resource at `url` (the folder, then "/downloads/..." as the server's
// addresses go on) from the folder `base`. Only the release's own names are
// read: downloads/rollout.json, downloads/builds/<build id>/files-*.json and
// downloads/chunks/<sha256>.gz (ids and digests lower-case hexadecimal), with
// ".sig" where a document has one, every part of lower-case letters, digits,
// dots and hyphens, so that no name can step out of the folder or reach a
// stream or a device. Links and anything but plain files and folders below the base are
// refused; a file longer than body_limit fails as a body too large would.
std::expected<void, HttpError> read_from_folder(std::string_view base, std::string_view url, std::uint64_t body_limit,
                                                const BodySink& sink, const std::atomic<bool>& cancel,
                                                const SizeHint& size_hint);

}  // namespace tolva::net
