// Unpacking the one gzip member a piece arrives as.
#pragma once

#include <cstddef>
#include <expected>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct libdeflate_decompressor;

namespace tolva::download {

// Headers fields longer than this are refused rather than searched for their end.
inline constexpr std::size_t kMaxGzipHeaderField = 65535;

// What was wrong with a member, by kind: a caller decides by the kind, the
// user reads its text.
enum class GzipFault : std::uint8_t {
  InvalidHeader,
  HeaderFieldTooLong,
  CorruptDeflate,
  IncompleteDeflate,
  UnexpectedEnd,
  ChecksumMismatch,
};
std::string_view gzip_fault_text(GzipFault fault);

// Appends the unpacked bytes of the gzip member at the start of body to out,
// stopping once out holds max_output bytes (the trailer is then not checked).
// Whatever follows the member is ignored. The error texts name the fault:
// "invalid gzip header", "gzip header field too long", "corrupt deflate
// stream", "incomplete deflate stream", "unexpected end of file" and "corrupt
// gzip stream does not have a matching checksum".
std::expected<void, std::string> unpack_gzip_member(std::span<const char> body, std::size_t max_output,
                                                    std::string& out);

// Unpacks member after member with one decompressor, as unpack_gzip_member
// does: making a decompressor costs more than inflating a small piece, so
// each download worker keeps one for all its pieces. Used by one thread at a
// time. (Not a thread_local: the Windows toolchain frees a thread's copy before
// its destructor runs.)
class GzipUnpacker {
 public:
  GzipUnpacker();
  ~GzipUnpacker();
  GzipUnpacker(const GzipUnpacker&) = delete;
  GzipUnpacker& operator=(const GzipUnpacker&) = delete;

  std::expected<void, GzipFault> unpack(std::span<const char> body, std::size_t max_output, std::string& out);

 private:
  libdeflate_decompressor* decompressor_;
};

}  // namespace tolva::download
