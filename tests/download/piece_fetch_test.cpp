#include "download/piece_fetch.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "download/sha256.hpp"
#include "publisher/publisher.hpp"
#include "support/test_server.hpp"
#include "support/waiting.hpp"

namespace tolva::download {
namespace {

using testing::TestServer;
using namespace std::chrono_literals;

std::string damaged(std::string_view reason) {
  return "Couldn't download Tolva: a piece of Tolva arrived damaged (" + std::string(reason) + ").";
}

class PieceFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { server.reset(); }

  // Serves body as the piece whose unpacked content is `content`.
  list::PieceRef serve(std::string_view content, std::string_view body) {
    list::PieceRef piece{sha256_of(content), static_cast<std::uint32_t>(content.size())};
    server.put(path_of(piece), body);
    return piece;
  }
  list::PieceRef serve(std::string_view content) { return serve(content, tools::gzip_piece(content)); }
  static std::string path_of(const list::PieceRef& piece) { return "/downloads/chunks/" + piece.sha256.hex() + ".gz"; }

  std::string fetch(const list::PieceRef& piece) {
    const auto bytes = fetch_piece(agent, server.base_url(), piece, buffers, cancel);
    return bytes ? "ok " + std::to_string(bytes->size()) : bytes.error().english();
  }

  const TestServer& server = TestServer::get();
  net::HttpAgent agent{server.base_url(),
                       net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  PieceBuffers buffers;
  const std::string content = std::string(3000, 'a') + "tolva" + std::string(3000, 'b');
};

TEST_F(PieceFetchTest, GoodPieceOnTheFirstAttempt) {
  const auto piece = serve(content);
  const auto bytes = fetch_piece(agent, server.base_url(), piece, buffers, cancel);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, content);
  EXPECT_EQ(server.count(path_of(piece)), 1);
}

// A worker's buffers goes from piece to piece: nothing of a larger piece before
// may show in a smaller one, nor pass for a piece that then fails.
TEST_F(PieceFetchTest, ARoomCarriesNothingOver) {
  const std::string large(100000, 'L');
  const auto first = serve(large);
  const auto second = serve(content);
  const auto third = serve("third", tools::gzip_piece("thirD"));
  const auto got_first = fetch_piece(agent, server.base_url(), first, buffers, cancel);
  ASSERT_TRUE(got_first) << got_first.error();
  EXPECT_EQ(*got_first, large);
  const auto got_second = fetch_piece(agent, server.base_url(), second, buffers, cancel);
  ASSERT_TRUE(got_second) << got_second.error();
  EXPECT_EQ(*got_second, content);
  EXPECT_EQ(fetch(third), "Couldn't download Tolva: a piece of Tolva didn't match its checksum.");
}

TEST_F(PieceFetchTest, SecondMemberWithinTheLimitIsIgnored) {
  const auto piece = serve(content, tools::gzip_piece(content) + tools::gzip_piece("more"));
  EXPECT_EQ(fetch(piece), "ok " + std::to_string(content.size()));
}

TEST_F(PieceFetchTest, DamagedBodies) {
  const std::string gz = tools::gzip_piece(content);
  std::string bad_crc = gz;
  bad_crc[bad_crc.size() - 6] ^= 0x40;
  // A header whose comment runs past size + 4096 bytes of body.
  std::string long_comment = std::string("\x1f\x8b\x08\x10\0\0\0\0\0\x03", 10) + std::string(20000, 'c') + '\0';

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!doctype html><title>Welcome</title>", damaged("invalid gzip header")},
      {bad_crc, damaged("corrupt gzip stream does not have a matching checksum")},
      {gz.substr(0, gz.size() / 2), damaged("incomplete deflate stream")},
      {gz.substr(0, gz.size() - 4), damaged("unexpected end of file")},
      {long_comment, damaged("the response body is larger than request limit: " +
                             std::to_string(content.size() + kPieceBodySlack))},
  };
  for (const auto& [body, message] : cases) {
    server.reset();
    const auto piece = serve(content, body);
    EXPECT_EQ(fetch(piece), message);
    EXPECT_EQ(server.count(path_of(piece)), 3);
  }
}

TEST_F(PieceFetchTest, WrongSizeEitherWayAndWrongDigest) {
  const std::string longer = content + "x";
  const list::PieceRef piece{sha256_of(content), static_cast<std::uint32_t>(content.size())};
  server.put(path_of(piece), tools::gzip_piece(longer));
  EXPECT_EQ(fetch(piece), "Couldn't download Tolva: a piece of Tolva arrived with the wrong size.");
  server.put(path_of(piece), tools::gzip_piece(content.substr(1)));
  EXPECT_EQ(fetch(piece), "Couldn't download Tolva: a piece of Tolva arrived with the wrong size.");
  std::string other = content;
  other[10] = 'Z';
  server.put(path_of(piece), tools::gzip_piece(other));
  EXPECT_EQ(fetch(piece), "Couldn't download Tolva: a piece of Tolva didn't match its checksum.");
}

TEST_F(PieceFetchTest, MuchTooLongUnpackingStopsEarly) {
  const list::PieceRef piece{sha256_of("small"), 5};
  server.put(path_of(piece), tools::gzip_piece(std::string(1 << 20, '\0')));  // packs into about 1 KiB
  EXPECT_EQ(fetch(piece), "Couldn't download Tolva: a piece of Tolva arrived with the wrong size.");
}

TEST_F(PieceFetchTest, RetriesAndGivesUp) {
  const auto piece = serve(content);
  server.add_rule({{"path", path_of(piece)}, {"action", "status"}, {"code", 503}, {"times", 2}});
  EXPECT_EQ(fetch(piece), "ok " + std::to_string(content.size()));
  EXPECT_EQ(server.count(path_of(piece)), 3);

  const list::PieceRef missing{sha256_of("nowhere"), 7};
  EXPECT_EQ(fetch(missing), "Couldn't download Tolva: the server answered 404.");
  EXPECT_EQ(server.count(path_of(missing)), 3);
}

TEST_F(PieceFetchTest, CancelAfterAFailedAttempt) {
  const auto piece = serve(content);
  server.add_rule({{"path", path_of(piece)}, {"action", "status"}, {"code", 500}});
  // A wait before the retry that only the cancel can cut short, however slow
  // the machine.
  net::AgentTimings timings;
  timings.retry_wait = 60s;
  net::HttpAgent waiting{server.base_url(), net::AgentSettings{timings, {server.url("/doh")}}};
  // Once the whole answer is on the wire, the attempt ends with it: the
  // agent takes in what has arrived before it looks at the flag.
  testing::CancelWhen closer(cancel, [&] { return server.sent(path_of(piece)) > 0; });
  const auto bytes = fetch_piece(waiting, server.base_url(), piece, buffers, cancel);
  ASSERT_TRUE(closer.finish()) << "the fetch ended before the server answered";
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "Couldn't download Tolva: the server answered 500.");
  EXPECT_EQ(server.count(path_of(piece)), 1);
}

// The body begins where the header block ends: a connection that breaks
// before the first body byte has still delivered a damaged piece.
TEST_F(PieceFetchTest, BrokenOffBeforeTheFirstBodyByte) {
  net::HttpAgent quick{server.base_url(), net::AgentSettings{net::AgentTimings{1000ms, 20000ms, 20ms, 1000ms, 1500ms},
                                                             {server.url("/doh")}}};
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {{{"action", "truncate"}, {"bytes", 0}}, damaged("protocol: ")},
      {{{"action", "stall_body"}, {"bytes", 0}, {"seconds", 20}}, damaged("timeout: per read")},
      // Under the least progress allowed (here over 1.5 s instead of a minute).
      {{{"action", "trickle"}, {"bytes", 100}, {"interval", 0.25}}, damaged("body data reading stalled")},
  };
  std::mt19937 random(3);
  std::string noisy(20000, '\0');  // packs into as many bytes, so the trickle lasts
  for (char& c : noisy) c = static_cast<char>(random());
  for (auto [rule, message] : cases) {
    server.reset();
    const auto piece = serve(noisy);
    rule["path"] = path_of(piece);
    server.add_rule(rule);
    const auto bytes = fetch_piece(quick, server.base_url(), piece, buffers, cancel);
    ASSERT_FALSE(bytes) << rule.dump();
    // The protocol detail is libcurl's; everything up to it is ours.
    const std::string_view expected = std::string_view(message).substr(0, message.size() - 2);
    EXPECT_TRUE(bytes.error().english().starts_with(expected)) << bytes.error();
    EXPECT_EQ(server.count(path_of(piece)), 3);
  }
}

// Too long twice over: the unpacked bytes overflow before the body reaches its
// limit, so the reading stops there, on the size.
TEST_F(PieceFetchTest, OverlongBodyThatUnpacksTooLongIsTheWrongSize) {
  const std::string small(1000, 'm');
  std::mt19937 random(7);
  std::string noise(40000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const list::PieceRef piece{sha256_of(small), static_cast<std::uint32_t>(small.size())};
  const std::string body = tools::gzip_piece(noise);
  ASSERT_GT(body.size(), small.size() + kPieceBodySlack);
  server.put(path_of(piece), body);
  EXPECT_EQ(fetch(piece), "Couldn't download Tolva: a piece of Tolva arrived with the wrong size.");
}

TEST_F(PieceFetchTest, CancelStopsAStalledPieceAtOnce) {
  const auto piece = serve(std::string(200000, 'c'));
  server.add_rule({{"path", path_of(piece)}, {"action", "stall_body"}, {"bytes", 50}, {"seconds", 20}});
  // The head and the start of the body are on the wire; the rest never comes.
  testing::CancelWhen closer(cancel, [&] { return server.sent(path_of(piece)) > 0; });
  const auto bytes = fetch_piece(agent, server.base_url(), piece, buffers, cancel);
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(closer.finish()) << "the fetch ended before the body started";
  EXPECT_FALSE(bytes);
  EXPECT_LT(ended_at - closer.cancelled_at(), testing::kCancelAllowance);
  EXPECT_EQ(server.count(path_of(piece)), 1);
}

TEST_F(PieceFetchTest, ConnectionCutInsideTheBody) {
  const std::string big(200000, 'q');
  const auto piece = serve(big, tools::gzip_piece(big) + std::string(100, 'x'));
  server.add_rule({{"path", path_of(piece)}, {"action", "truncate"}, {"bytes", 20}});
  // The transfer's own error, not the decoder's view of the cut-off body.
  const std::string message = fetch(piece);
  EXPECT_TRUE(message.starts_with("Couldn't download Tolva: a piece of Tolva arrived damaged (protocol: ")) << message;
}

// A stream the server resets, over HTTP/2, before its headers and inside its
// body: the "http: " row of the wording, the second as damage to the piece.
TEST_F(PieceFetchTest, StreamResetOverHttp2) {
  const std::string big(200000, 'r');
  const auto piece = serve(big);
  net::HttpAgent http2{server.http2_base_url(),
                       net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  server.add_rule({{"path", path_of(piece)}, {"action", "stall_headers"}, {"seconds", 0.1}});
  const auto before = fetch_piece(http2, server.http2_base_url(), piece, buffers, cancel);
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().english().starts_with("Couldn't download Tolva: http: ")) << before.error();
  EXPECT_TRUE(before.error().english().ends_with(".")) << before.error();

  server.reset();
  server.add_rule({{"path", path_of(piece)}, {"action", "reset"}, {"bytes", 20}});
  const auto inside = fetch_piece(http2, server.http2_base_url(), piece, buffers, cancel);
  ASSERT_FALSE(inside);
  EXPECT_TRUE(inside.error().english().starts_with("Couldn't download Tolva: a piece of Tolva arrived damaged (http: "))
      << inside.error();
  EXPECT_EQ(server.count(path_of(piece)), 3);
}

}  // namespace
}  // namespace tolva::download
