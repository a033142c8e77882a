// Fetching one piece: download, unpack, prove it is the piece asked for.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>

#include "list/build_manifest.hpp"
#include "net/http_agent.hpp"

namespace tolva::download {

// Room for the gzip header and trailer, and for the odd piece that packs worse
// than it unpacks.
inline constexpr std::uint64_t kPieceBodySlack = 4096;

std::string piece_url(std::string_view base_url, std::string_view sha256);

// The piece's unpacked bytes (exactly its size), or the final message
// "Couldn't download Tolva: <reason>." after three attempts.
std::expected<std::string, std::string> fetch_piece(const net::HttpAgent& agent, std::string_view base_url,
                                                    const list::PieceRef& piece, const std::atomic<bool>& cancel);

}  // namespace tolva::download
