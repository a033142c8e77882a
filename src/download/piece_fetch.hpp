// Fetching one piece: download, unpack, prove it is the piece asked for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "download/gzip_member.hpp"
#include "list/build_manifest.hpp"
#include "net/http_agent.hpp"
#include "text/failure.hpp"

namespace tolva::download {

// Room for the gzip header and trailer, and for the odd piece that packs worse
// than it unpacks.
inline constexpr std::uint64_t kPieceBodySlack = 4096;

std::string piece_url(std::string_view base_url, const list::Sha256Digest& sha256);

// Buffers for unpacked pieces, shared by the workers of a download. A piece
// needs one only from its unpacking until its last write, and most workers
// at any moment wait on the network, so a few serve them all.
// At most `limit` are lent at once; a worker that asks for one more waits for
// one to come back, so a run holds that many however many workers it has.
class UnpackedBuffers {
 public:
  explicit UnpackedBuffers(int limit) : limit_(limit) {}
  std::unique_ptr<std::string> take();
  void give_back(std::unique_ptr<std::string> buffers);

 private:
  const int limit_;
  int made_ = 0;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<std::string>> free_;
};

// A worker's buffers for one piece, kept from piece to piece: a download of
// thousands of pieces then allocates it once per worker instead of twice per
// piece, which otherwise leaves each thread's heap fragmented and holding far
// more than the pieces in flight. The body's buffers is the worker's own, made
// at its largest at once; the unpacked bytes' buffers is lent by the shared
// buffers, when there are any, from the unpacking until done_with_piece.
class PieceBuffers {
 public:
  explicit PieceBuffers(UnpackedBuffers* shared = nullptr);
  ~PieceBuffers();
  PieceBuffers(const PieceBuffers&) = delete;
  PieceBuffers& operator=(const PieceBuffers&) = delete;

  std::string& body() { return body_; }
  std::string& unpacked();
  GzipUnpacker& unpacker() { return unpacker_; }
  // The bytes fetch_piece returned are no longer needed: the buffers goes back.
  void done_with_piece();

 private:
  std::string body_;  // the gzip member as it arrives
  std::unique_ptr<std::string> unpacked_;  // what it unpacks to
  GzipUnpacker unpacker_;
  UnpackedBuffers* shared_;
};

// The piece's unpacked bytes (exactly its size), valid until the buffers's next
// use or done_with_piece, or the final message "Couldn't download Tolva: <reason>." after three
// attempts.
std::expected<std::string_view, text::Failure> fetch_piece(const net::HttpAgent& agent, std::string_view base_url,
                                                           const list::PieceRef& piece, PieceBuffers& buffers,
                                                           const std::atomic<bool>& cancel);

}  // namespace tolva::download
