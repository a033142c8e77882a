// Fetching and judging the release pointer and the build manifest.
#pragma once

#include <atomic>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "list/build_manifest.hpp"
#include "list/release_freshness.hpp"
#include "list/release_keys.hpp"
#include "list/release_pointer.hpp"
#include "net/http_agent.hpp"
#include "text/failure.hpp"

namespace tolva::list {

// Both documents are checked against `keys` (PEM blocks), the ones built in
// unless a caller says otherwise; with none, releases are taken unsigned.

// A document exactly as it came, and its signature file (empty when releases
// are taken unsigned): what a copy of the release writes.
struct FetchedDocument {
  std::string document;
  std::string signature;
};

// The live build, with the keys that signed it, or the finished message for
// the window. With `kept`, the pointer as it came goes there.
std::expected<LiveBuild, text::Failure> fetch_live_build(const net::HttpAgent& agent, std::string_view base_url,
                                                       const std::atomic<bool>& cancel,
                                                       std::span<const std::string> keys = release_public_keys(),
                                                       FetchedDocument* kept = nullptr);

// Whether the live build may be installed by an install with these floors,
// by this computer's clock; with release keys, the pointer must carry a
// sequence and an expiry. `allow_expired` waives the expiry for a release
// folder only; a server's expiry always counts.
std::expected<void, text::Failure> check_live_build_fresh(std::string_view base_url, const LiveBuild& live,
                                                        const SequenceFloors& floors,
                                                        std::span<const std::string> keys = release_public_keys(),
                                                        bool allow_expired = false);

// The floors to keep once the live build is installed.
SequenceFloors floors_after(const SequenceFloors& floors, const LiveBuild& live,
                            std::span<const std::string> keys = release_public_keys());

// The live build's file list, or the finished message for the window. With
// `kept`, the manifest as it came goes there.
std::expected<BuildFiles, text::Failure> fetch_build_files(const net::HttpAgent& agent, std::string_view base_url,
                                                         const LiveBuild& live, const std::atomic<bool>& cancel,
                                                         std::span<const std::string> keys = release_public_keys(),
                                                         FetchedDocument* kept = nullptr);

}  // namespace tolva::list
