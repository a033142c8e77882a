#include "download/piece_fetch.hpp"

#include "download/sha256.hpp"
#include "net/fetch_bytes.hpp"

namespace tolva::download {
namespace {

using text::Row;

// Why an attempt failed, and the row the run lands in if it was the last.
struct AttemptFailure {
  Row row;
  text::Message reason;
};

AttemptFailure damaged(const net::HttpAgent& agent, std::string_view description) {
  agent.note_failure(net::FailureKind::DamagedDownload);
  return {Row::Unreachable,
          text::Message(text::Text::ReasonPieceDamaged, {text::arg("detail", std::string(description))})};
}

// One attempt: the unpacked bytes are left in buffers.unpacked, or the reason it failed.
std::expected<void, AttemptFailure> attempt(const net::HttpAgent& agent, const std::string& url,
                                         const list::PieceRef& piece, PieceBuffers& buffers, const std::atomic<bool>& cancel) {
  std::string& body = buffers.body();
  body.clear();
  const auto got = agent.get(
      url, piece.size + kPieceBodySlack,
      [&body](std::span<const char> data) {
        body.append(data.data(), data.size());
        return true;
      },
      cancel);
  if (!got && (!got.error().in_body || got.error().kind == net::HttpErrorKind::Cancelled)) {
    return std::unexpected(AttemptFailure{net::row_of(got.error()), net::describe_http_message(got.error())});
  }

  std::string& unpacked = buffers.unpacked();
  unpacked.clear();
  // One byte past the size, so that a piece that unpacks too long is told by its length.
  const auto unpack = buffers.unpacker().unpack(body, std::size_t{piece.size} + 1, unpacked);
  if (!got) {
    // The body broke off. The bytes that did arrive would have gone through the
    // decoder first: a fault it finds in them, or too many unpacked bytes,
    // comes before the transfer's own error.
    const bool decoder_saw_more = !unpack && unpack.error() != GzipFault::IncompleteDeflate &&
                                  unpack.error() != GzipFault::UnexpectedEnd;
    if (decoder_saw_more) return std::unexpected(damaged(agent, gzip_fault_text(unpack.error())));
    // Past the unpacked limit, reading would have stopped before the body
    // broke off: the size decides, below.
    if (unpacked.size() <= piece.size) return std::unexpected(damaged(agent, net::client_description(got.error())));
  } else if (!unpack) {
    return std::unexpected(damaged(agent, gzip_fault_text(unpack.error())));
  }
  if (unpacked.size() != piece.size) {
    agent.note_failure(net::FailureKind::DamagedDownload);
    return std::unexpected(AttemptFailure{Row::ReleaseRejected, text::Message(text::Text::ReasonPieceSize)});
  }
  if (sha256_of(unpacked) != piece.sha256) {
    agent.note_failure(net::FailureKind::DamagedDownload);
    return std::unexpected(AttemptFailure{Row::ReleaseRejected, text::Message(text::Text::ReasonPieceChecksum)});
  }
  return {};
}

// Both buffers are made at their largest at once and never grow: the heap of a
// worker then holds the same blocks from the first piece to the last.
constexpr std::size_t kBodyCapacity = std::size_t{list::kMaxPieceSize} + kPieceBodySlack;
constexpr std::size_t kUnpackedCapacity = std::size_t{list::kMaxPieceSize} + 1;

}  // namespace

// A holder only unpacks, hashes and writes before it gives the buffers back, so
// the wait is short and needs no cancel.
std::unique_ptr<std::string> UnpackedBuffers::take() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !free_.empty() || made_ < limit_; });
  if (!free_.empty()) {
    auto buffers = std::move(free_.back());
    free_.pop_back();
    return buffers;
  }
  auto buffers = std::make_unique<std::string>();
  buffers->reserve(kUnpackedCapacity);
  ++made_;
  return buffers;
}

void UnpackedBuffers::give_back(std::unique_ptr<std::string> buffers) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffers));
  }
  returned_.notify_one();
}

PieceBuffers::PieceBuffers(UnpackedBuffers* shared) : shared_(shared) { body_.reserve(kBodyCapacity); }

PieceBuffers::~PieceBuffers() { done_with_piece(); }

std::string& PieceBuffers::unpacked() {
  if (!unpacked_) {
    if (shared_ != nullptr) {
      unpacked_ = shared_->take();
    } else {
      unpacked_ = std::make_unique<std::string>();
      unpacked_->reserve(kUnpackedCapacity);
    }
  }
  return *unpacked_;
}

void PieceBuffers::done_with_piece() {
  if (unpacked_ && shared_ != nullptr) shared_->give_back(std::move(unpacked_));
}

std::string piece_url(std::string_view base_url, const list::Sha256Digest& sha256) {
  std::string url(base_url);
  url += "/downloads/chunks/";
  url += sha256.hex();
  url += ".gz";
  return url;
}

std::expected<std::string_view, text::Failure> fetch_piece(const net::HttpAgent& agent, std::string_view base_url,
                                                           const list::PieceRef& piece, PieceBuffers& buffers,
                                                           const std::atomic<bool>& cancel) {
  const std::string url = piece_url(base_url, piece.sha256);
  for (int number = 1;; ++number) {
    auto result = attempt(agent, url, piece, buffers, cancel);
    if (result) return buffers.unpacked();
    // Not held through the wait: the other workers may need it.
    buffers.done_with_piece();
    if (number < net::kFetchAttempts) agent.note_retry(number, url, result.error().reason.english());
    if (number == net::kFetchAttempts || !net::wait_before_retry(agent, number, cancel)) {
      return std::unexpected(text::failure(result.error().row, text::Text::CouldntDownload,
                                           {text::arg("reason", std::move(result.error().reason))}));
    }
  }
}

}  // namespace tolva::download
