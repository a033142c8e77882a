// Fetching and judging the release pointer and the build manifest.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>

#include "list/build_manifest.hpp"
#include "list/release_freshness.hpp"
#include "list/release_pointer.hpp"
#include "net/http_agent.hpp"

namespace tolva::list {

// The live build, or the finished message for the window.
std::expected<LiveBuild, std::string> fetch_live_build(const net::HttpAgent& agent, std::string_view base_url,
                                                       const std::atomic<bool>& cancel);

// Whether the live build may be installed by an install whose floor is
// `floor`, by this computer's clock; with release keys built in, the pointer
// must carry a sequence and an expiry.
std::expected<void, std::string> check_live_build_fresh(std::string_view base_url, const LiveBuild& live,
                                                        SequenceFloor floor);

// The live build's file list, or the finished message for the window.
std::expected<BuildFiles, std::string> fetch_build_files(const net::HttpAgent& agent, std::string_view base_url,
                                                         const LiveBuild& live, const std::atomic<bool>& cancel);

}  // namespace tolva::list
