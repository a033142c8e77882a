/*
 * Feeds gzip members, whole, damaged and cut short, to unpack_gzip_member and compares the output
 * or the exact error text. Bodies come from the publisher's gzip_piece, or from member() where a
 * test needs its own flags and header fields. The unpack helper folds output and error into one
 * string, so a single comparison covers both; the last test calls the function directly, because
 * there the output string must hold something beforehand.
 */
#include "download/gzip_member.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "publisher/publisher.hpp"

namespace tolva::download {
namespace {

// No zlib wrapper, because member() puts its own gzip header and trailer around the stream.
std::string raw_deflate(std::string_view data) { return tools::deflate_bytes(data, tools::DeflateWrapper::None); }

// Low byte first, as gzip stores its trailer numbers: 1000 is 0x3E8 and gives E8 03 00 00.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A member with the given flag byte and optional header fields, for the
// header paths zlib's own writer never takes.
std::string member(std::string_view data, unsigned char flags, std::string_view fields) {
  // The fixed ten-byte header: two magic bytes, method 8 for deflate, the flags, then time, extra
  // flags and system. Optional fields must follow it directly.
  std::string out = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\x03'};
  out += fields;
  out += raw_deflate(data);
  // Checksum and length are both taken over the unpacked data, not the deflate stream.
  out += le32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size())));
  out += le32(static_cast<std::uint32_t>(data.size()));
  return out;
}

std::string unpack(std::string_view body, std::size_t max = 1 << 20) {
  std::string out;
  const auto result = unpack_gzip_member(body, max, out);
  return result ? out : "error: " + result.error();
}

const std::string kData = "Tolva piece content, repeated a little. Tolva piece content, repeated a little.";

TEST(GzipMember, UnpacksTheFirstMemberOnly) {
  const std::string body = tools::gzip_piece(kData);
  EXPECT_EQ(unpack(body), kData);
  EXPECT_EQ(unpack(body + tools::gzip_piece("second member")), kData);
  EXPECT_EQ(unpack(body + "trailing garbage"), kData);
  EXPECT_EQ(unpack(tools::gzip_piece("")), "");
}

TEST(GzipMember, HeaderFields) {
  // The length is given as 2 because a plain literal would end at its zero byte; it reads as 4,
  // the size of "abcd".
  const std::string extra = std::string("\x04\x00", 2) + "abcd";
  const std::string name = "piece.bin" + std::string(1, '\0');
  EXPECT_EQ(unpack(member(kData, 0x04, extra)), kData);
  EXPECT_EQ(unpack(member(kData, 0x08, name)), kData);
  EXPECT_EQ(unpack(member(kData, 0x10, std::string(65535, 'c') + '\0')), kData);
  // 0x1E sets four flags, 0x02, 0x04, 0x08 and 0x10, and the fields must stand in gzip's order:
  // extra, name, comment, header checksum.
  EXPECT_EQ(unpack(member(kData, 0x1E, extra + name + "note" + '\0' + "\x12\x34")), kData);
  // One byte past the longest comment accepted above, 65535 without its closing zero.
  EXPECT_EQ(unpack(member(kData, 0x10, std::string(65536, 'c') + '\0')), "error: gzip header field too long");
  EXPECT_EQ(unpack(member(kData, 0x08, std::string(70000, 'n') + '\0')), "error: gzip header field too long");
}

TEST(GzipMember, Faults) {
  const std::string good = tools::gzip_piece(kData);
  std::string bad_crc = good;
  // The trailer is the last eight bytes, so size - 8 is the first checksum byte and size - 4 the
  // first length byte.
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  std::string bad_length = good;
  bad_length[bad_length.size() - 4] ^= 0x01;
  std::string bad_method = good;
  bad_method[2] = 7;
  std::string reserved_flag = good;
  reserved_flag[3] = static_cast<char>(0x20);
  // Only the ten header bytes are kept. The low three bits of 0xff announce a block of type 3,
  // which deflate doesn't allow, and the eight zeros keep the body from simply being too short.
  const std::string broken_deflate = member("", 0, "").substr(0, 10) + "\xff\xff\xff\xff" + std::string(8, '\0');

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><body>Not here</body></html>", "invalid gzip header"},
      {"\x1f", "unexpected end of file"},
      {"", "unexpected end of file"},
      {good.substr(0, 6), "unexpected end of file"},
      {bad_method, "invalid gzip header"},
      {reserved_flag, "invalid gzip header"},
      {bad_crc, "corrupt gzip stream does not have a matching checksum"},
      {bad_length, "corrupt gzip stream does not have a matching checksum"},
      {good.substr(0, 14), "incomplete deflate stream"},
      {good.substr(0, good.size() - 3), "unexpected end of file"},
      {good.substr(0, good.size() - 8), "unexpected end of file"},
      {broken_deflate, "corrupt deflate stream"},
      {member(kData, 0x04, "\x10"), "unexpected end of file"},
  };
  for (const auto& [body, fault] : cases) EXPECT_EQ(unpack(body), "error: " + fault) << body.size();
}

TEST(GzipMember, StopsAtTheOutputCap) {
  const std::string big(100000, 'z');
  const std::string out = unpack(tools::gzip_piece(big), 1001);
  // Reaching the cap is a success with the output cut there; an error text would not be 1001
  // characters long.
  EXPECT_EQ(out.size(), 1001u);
}

// The cap counts what out already held; a member that fills it exactly is
// whole and checked, one byte more stops at the cap unchecked.
TEST(GzipMember, TheCapIsExact) {
  const std::string body = tools::gzip_piece(kData);
  std::string bad_crc = body;
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  struct Case {
    std::string before;
    std::size_t cap;
    std::string body;
    std::string expected;  // the error, or what out holds afterwards
  };
  // kData is 79 bytes, so cap 79 lets the whole member through and 78 cuts off its last byte. With
  // "ab" already in out the same edge lies at 81 and 80.
  const std::vector<Case> cases = {
      {"", kData.size(), body, kData},
      {"", kData.size() + 1, body, kData},
      {"", kData.size() - 1, body, kData.substr(0, kData.size() - 1)},
      {"", kData.size() - 1, bad_crc, kData.substr(0, kData.size() - 1)},
      {"", kData.size(), bad_crc, "error: corrupt gzip stream does not have a matching checksum"},
      {"ab", kData.size() + 2, body, "ab" + kData},
      {"ab", kData.size() + 1, body, "ab" + kData.substr(0, kData.size() - 1)},
      {"ab", 2, body, "ab"},
  };
  for (const Case& c : cases) {
    std::string out = c.before;
    const auto result = unpack_gzip_member(c.body, c.cap, out);
    EXPECT_EQ(result ? out : "error: " + result.error(), c.expected) << c.before << " " << c.cap;
  }
}

}  // namespace
}  // namespace tolva::download
