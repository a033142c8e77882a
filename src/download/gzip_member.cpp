#include "download/gzip_member.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace tolva::download {
namespace {

constexpr unsigned char kId1 = 0x1F;
constexpr unsigned char kId2 = 0x8B;
constexpr unsigned char kDeflate = 8;
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kReservedFlags = 0xE0;
constexpr std::size_t kFixedHeader = 10;
constexpr std::size_t kTrailer = 8;

std::unexpected<GzipFault> fault(GzipFault kind) { return std::unexpected(kind); }

// The offset where the deflate data begins, or the header's fault.
std::expected<std::size_t, GzipFault> skip_header(std::span<const unsigned char> in) {
  // A wrong leading byte is an invalid header even when the body is short.
  if ((in.size() > 0 && in[0] != kId1) || (in.size() > 1 && in[1] != kId2) ||
      (in.size() > 2 && in[2] != kDeflate) || (in.size() > 3 && (in[3] & kReservedFlags) != 0)) {
    return fault(GzipFault::InvalidHeader);
  }
  if (in.size() < kFixedHeader) return fault(GzipFault::UnexpectedEnd);
  const unsigned char flags = in[3];
  std::size_t at = kFixedHeader;
  if (flags & kFlagExtra) {
    if (in.size() < at + 2) return fault(GzipFault::UnexpectedEnd);
    const std::size_t length = in[at] | (std::size_t{in[at + 1]} << 8);
    at += 2 + length;
    if (in.size() < at) return fault(GzipFault::UnexpectedEnd);
  }
  for (const unsigned char field : {kFlagName, kFlagComment}) {
    if (!(flags & field)) continue;
    const std::size_t window = std::min(in.size() - at, kMaxGzipHeaderField + 1);
    const void* end = std::memchr(in.data() + at, 0, window);
    if (end == nullptr) return fault(window > kMaxGzipHeaderField ? GzipFault::HeaderFieldTooLong : GzipFault::UnexpectedEnd);
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - in.data()) + 1;
  }
  if (flags & kFlagHeaderCrc) {
    at += 2;
    if (in.size() < at) return fault(GzipFault::UnexpectedEnd);
  }
  return at;
}

std::uint32_t little_endian_32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The deflate data inflated a step at a time, as far as the input and the cap
// allow. Slower than one call, but it knows why it stopped: the input ran
// out (incomplete), the data broke (corrupt), or the cap was reached. The
// one-call decoder can only say "bad data" or "no room", so this one names
// its faults. Returns where the deflate data ended, or nullopt when the cap
// stopped it first.
std::expected<std::optional<std::size_t>, GzipFault> inflate_stepwise(std::span<const unsigned char> in,
                                                                        std::size_t consumed, std::size_t max_output,
                                                                        std::string& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fault(GzipFault::CorruptDeflate);
  int status = Z_OK;
  while (status != Z_STREAM_END && out.size() < max_output) {
    const std::size_t room = std::min<std::size_t>(max_output - out.size(), std::numeric_limits<uInt>::max());
    const std::size_t before = out.size();
    const std::size_t input = std::min<std::size_t>(in.size() - consumed, std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<unsigned char*>(in.data() + consumed);
    stream.avail_in = static_cast<uInt>(input);
    // Inflate straight into the string's new room, without zero-filling it first.
    out.resize_and_overwrite(before + room, [&](char* data, std::size_t) {
      stream.next_out = reinterpret_cast<unsigned char*>(data + before);
      stream.avail_out = static_cast<uInt>(room);
      status = inflate(&stream, Z_NO_FLUSH);
      return before + room - stream.avail_out;
    });
    consumed += input - stream.avail_in;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR || status == Z_MEM_ERROR) {
      inflateEnd(&stream);
      return fault(GzipFault::CorruptDeflate);
    }
    // No progress possible: the input ran out inside the deflate data.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
      inflateEnd(&stream);
      return fault(GzipFault::IncompleteDeflate);
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return consumed;
}

// Inflates the whole deflate data in one call; nullopt unless it all fits
// under the cap and is sound.
std::optional<std::size_t> inflate_at_once(libdeflate_decompressor* decompressor, std::span<const unsigned char> in,
                                           std::size_t start, std::size_t room, std::string& out) {
  if (decompressor == nullptr) return std::nullopt;
  const std::size_t first = out.size();
  std::size_t deflate_bytes = 0;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  out.resize_and_overwrite(first + room, [&](char* data, std::size_t) {
    std::size_t produced = 0;
    result = libdeflate_deflate_decompress_ex(decompressor, in.data() + start, in.size() - start, data + first, room,
                                              &deflate_bytes, &produced);
    return first + (result == LIBDEFLATE_SUCCESS ? produced : 0);
  });
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  return start + deflate_bytes;
}

}  // namespace

GzipUnpacker::GzipUnpacker() : decompressor_(libdeflate_alloc_decompressor()) {}

GzipUnpacker::~GzipUnpacker() { libdeflate_free_decompressor(decompressor_); }

std::string_view gzip_fault_text(GzipFault fault) {
  switch (fault) {
    case GzipFault::InvalidHeader: return "invalid gzip header";
    case GzipFault::HeaderFieldTooLong: return "gzip header field too long";
    case GzipFault::CorruptDeflate: return "corrupt deflate stream";
    case GzipFault::IncompleteDeflate: return "incomplete deflate stream";
    case GzipFault::UnexpectedEnd: return "unexpected end of file";
    case GzipFault::ChecksumMismatch: return "corrupt gzip stream does not have a matching checksum";
  }
  return "corrupt gzip stream";
}

std::expected<void, std::string> unpack_gzip_member(std::span<const char> body, std::size_t max_output,
                                                    std::string& out) {
  auto unpacked = GzipUnpacker().unpack(body, max_output, out);
  if (!unpacked) return std::unexpected(std::string(gzip_fault_text(unpacked.error())));
  return {};
}

// Without a decompressor (out of memory) the stepwise decoder does all the work.
std::expected<void, GzipFault> GzipUnpacker::unpack(std::span<const char> body, std::size_t max_output,
                                                    std::string& out) {
  const std::span<const unsigned char> in(reinterpret_cast<const unsigned char*>(body.data()), body.size());
  const auto deflate_start = skip_header(in);
  if (!deflate_start) return std::unexpected(deflate_start.error());

  const std::size_t first = out.size();
  std::optional<std::size_t> deflate_end;
  if (max_output > first) deflate_end = inflate_at_once(decompressor_, in, *deflate_start, max_output - first, out);
  if (!deflate_end) {
    // A damaged or oversized member: the stepwise decoder says which, with
    // the output it had made when it stopped.
    out.resize(first);
    const auto stepwise = inflate_stepwise(in, *deflate_start, max_output, out);
    if (!stepwise) return std::unexpected(stepwise.error());
    // Stopped at the output cap: the member is not finished, and what it
    // unpacks to is already too long for the caller.
    if (!*stepwise) return {};
    deflate_end = *stepwise;
  }

  const std::size_t consumed = *deflate_end;
  if (in.size() - consumed < kTrailer) return fault(GzipFault::UnexpectedEnd);
  const std::span<const char> unpacked(out.data() + first, out.size() - first);
  const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, unpacked.data(), unpacked.size()));
  if (little_endian_32(in.data() + consumed) != crc ||
      little_endian_32(in.data() + consumed + 4) != static_cast<std::uint32_t>(unpacked.size())) {
    return fault(GzipFault::ChecksumMismatch);
  }
  return {};
}

}  // namespace tolva::download
