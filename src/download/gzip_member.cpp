#include "download/gzip_member.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <limits>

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

std::unexpected<std::string> fault(std::string_view text) { return std::unexpected(std::string(text)); }

// The offset where the deflate data begins, or the header's fault.
std::expected<std::size_t, std::string> skip_header(std::span<const unsigned char> in) {
  // A wrong leading byte is an invalid header even when the body is short.
  if ((in.size() > 0 && in[0] != kId1) || (in.size() > 1 && in[1] != kId2) ||
      (in.size() > 2 && in[2] != kDeflate) || (in.size() > 3 && (in[3] & kReservedFlags) != 0)) {
    return fault("invalid gzip header");
  }
  if (in.size() < kFixedHeader) return fault(kUnexpectedEnd);
  const unsigned char flags = in[3];
  std::size_t at = kFixedHeader;
  if (flags & kFlagExtra) {
    if (in.size() < at + 2) return fault(kUnexpectedEnd);
    const std::size_t length = in[at] | (std::size_t{in[at + 1]} << 8);
    at += 2 + length;
    if (in.size() < at) return fault(kUnexpectedEnd);
  }
  for (const unsigned char field : {kFlagName, kFlagComment}) {
    if (!(flags & field)) continue;
    const std::size_t window = std::min(in.size() - at, kMaxGzipHeaderField + 1);
    const void* end = std::memchr(in.data() + at, 0, window);
    if (end == nullptr) return fault(window > kMaxGzipHeaderField ? "gzip header field too long" : kUnexpectedEnd);
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - in.data()) + 1;
  }
  if (flags & kFlagHeaderCrc) {
    at += 2;
    if (in.size() < at) return fault(kUnexpectedEnd);
  }
  return at;
}

std::uint32_t little_endian_32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::expected<void, std::string> unpack_gzip_member(std::span<const char> body, std::size_t max_output,
                                                    std::string& out) {
  const std::span<const unsigned char> in(reinterpret_cast<const unsigned char*>(body.data()), body.size());
  const auto deflate_start = skip_header(in);
  if (!deflate_start) return std::unexpected(deflate_start.error());

  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fault("corrupt deflate stream");
  const std::size_t first = out.size();
  std::size_t consumed = *deflate_start;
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
      return fault("corrupt deflate stream");
    }
    // No progress possible: the input ran out inside the deflate data.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
      inflateEnd(&stream);
      return fault(kIncompleteDeflate);
    }
  }
  inflateEnd(&stream);
  // Stopped at the output cap: the member is not finished, and what it
  // unpacks to is already too long for the caller.
  if (status != Z_STREAM_END) return {};

  if (in.size() - consumed < kTrailer) return fault(kUnexpectedEnd);
  const std::span<const char> unpacked(out.data() + first, out.size() - first);
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(unpacked.data()), unpacked.size()));
  if (little_endian_32(in.data() + consumed) != crc ||
      little_endian_32(in.data() + consumed + 4) != static_cast<std::uint32_t>(unpacked.size())) {
    return fault("corrupt gzip stream does not have a matching checksum");
  }
  return {};
}

}  // namespace tolva::download
