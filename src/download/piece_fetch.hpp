// Fetching one piece: download, unpack, prove it is the piece asked for.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>

#include "download/gzip_member.hpp"
#include "list/build_manifest.hpp"
#include "net/http_agent.hpp"

namespace tolva::download {

// Room for the gzip header and trailer, and for the odd piece that packs worse
// than it unpacks.
inline constexpr std::uint64_t kPieceBodySlack = 4096;

std::string piece_url(std::string_view base_url, const list::Sha256Digest& sha256);

// A worker's room for one piece, kept from piece to piece: a download of
// thousands of pieces then allocates it once per worker instead of twice per
// piece, which otherwise leaves each thread's heap fragmented and holding far
// more than the pieces in flight.
struct PieceRoom {
  std::string body;      // the gzip member as it arrives
  std::string unpacked;  // what it unpacks to
  GzipUnpacker unpacker;
};

// The piece's unpacked bytes (exactly its size), valid until the room's next
// use, or the final message "Couldn't download Tolva: <reason>." after three
// attempts.
std::expected<std::string_view, std::string> fetch_piece(const net::HttpAgent& agent, std::string_view base_url,
                                                         const list::PieceRef& piece, PieceRoom& room,
                                                         const std::atomic<bool>& cancel);

}  // namespace tolva::download
