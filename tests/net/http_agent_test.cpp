#include "net/http_agent.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "net/curl_result.hpp"
#include "net/fetch_bytes.hpp"
#include "net/http_error.hpp"
#include "support/test_server.hpp"
#include "support/waiting.hpp"

namespace tolva::net {
namespace {

using nlohmann::json;
using testing::TestServer;
using namespace std::chrono_literals;

constexpr std::string_view kCertificateSentence =
    "something on this network answered in its place with a certificate Setup can't trust. "
    "A network filter or proxy may be blocking it; try another network";

// Local resolver endpoints only: nothing a test does may leave this machine.
AgentSettings test_settings(AgentTimings timings = {}) {
  const TestServer& server = TestServer::get();
  return AgentSettings{timings, {server.url("/doh-1"), server.url("/doh-2")}};
}

// Short waits between attempts; the timeouts stay long, because a loaded
// machine (nine handshakes at once under Wine beside other test programs) can
// be slower than a quick timeout. The timeout cases make their own agent.
AgentTimings patient_timings() {
  AgentTimings timings;
  timings.retry_wait = 20ms;
  return timings;
}

// Quick to give up on a stalled read or lookup. Its connect (TCP and the TLS
// handshake) stays generous: a first handshake under Wine's heap checker on
// a loaded machine took longer than 1.5 s.
AgentTimings quick_timings() {
  AgentTimings timings = patient_timings();
  timings.read_timeout = 1500ms;
  timings.connect_timeout = 15s;
  timings.lookup_timeout = 1000ms;
  return timings;
}

// The error text, or a marker that the fetch succeeded, so that failures print readably.
std::string failure(const std::expected<std::string, std::string>& result) {
  return result ? "(succeeded with " + std::to_string(result->size()) + " bytes)" : result.error();
}

class HttpAgentTest : public ::testing::Test {
 protected:
  void SetUp() override { server.reset(); }

  std::expected<std::string, std::string> fetch(std::string_view path, std::uint64_t limit = 1 << 20) {
    return fetch_bytes(agent, server.url(path), limit, cancel);
  }

  const TestServer& server = TestServer::get();
  HttpAgent agent{server.base_url(), test_settings(patient_timings())};
  HttpAgent quick_agent{server.base_url(), test_settings(quick_timings())};
  std::atomic<bool> cancel{false};
};

TEST_F(HttpAgentTest, FetchesADocumentWithTheUserAgent) {
  server.put("/downloads/doc.json", "{\"a\": 1}");
  EXPECT_EQ(fetch("/downloads/doc.json"), "{\"a\": 1}");
  const json log = server.log("/downloads/doc.json");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["headers"]["user-agent"], "Tolva-Setup/0.1.0");
}

TEST(HttpAgentRetries, NotFoundThreeTimesWithTheRealWaits) {
  const TestServer& server = TestServer::get();
  server.reset();
  HttpAgent agent(server.base_url(), test_settings());  // the program's own waits: 0.5 s, then 1 s
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const auto result = fetch_bytes(agent, server.url("/missing.json"), 1 << 20, cancel);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(failure(result), std::string("the server answered 404"));
  EXPECT_EQ(server.count("/missing.json"), 3);
  EXPECT_GE(waited, 1500ms);
}

TEST_F(HttpAgentTest, RetriesUntilTheThirdAttemptSucceeds) {
  server.put("/flaky", "finally");
  server.add_rule({{"path", "/flaky"}, {"action", "status"}, {"code", 503}, {"times", 2}});
  EXPECT_EQ(fetch("/flaky"), "finally");
  EXPECT_EQ(server.count("/flaky"), 3);
}

// The flag set while the first attempt's failure waits for its retry: no
// second attempt, the first one's text, and the wait cut short.
TEST_F(HttpAgentTest, CancelStopsRetryingAfterTheFirstFailure) {
  // A wait far longer than any bound here, so that only the cancel can cut
  // it short however slow the machine.
  AgentTimings timings = patient_timings();
  timings.retry_wait = 60s;
  HttpAgent waiting(server.base_url(), test_settings(timings));
  server.add_rule({{"path", "/gone"}, {"action", "status"}, {"code", 500}});
  // Once the whole answer is on the wire, the attempt ends with it: the
  // agent takes in what has arrived before it looks at the flag.
  testing::CancelWhen closer(cancel, [&] { return server.sent("/gone") > 0; });
  const auto result = fetch_bytes(waiting, server.url("/gone"), 100, cancel);
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(closer.finish()) << "the fetch ended before the server answered: " << failure(result);
  const auto cancelled_at = closer.cancelled_at();
  EXPECT_EQ(failure(result), std::string("the server answered 500"));
  EXPECT_EQ(server.count("/gone"), 1);
  // Timed from the cancel: a TLS handshake under Wine alone can take half a
  // second.
  EXPECT_LT(ended_at - cancelled_at, testing::kCancelAllowance);
}

TEST_F(HttpAgentTest, NothingIsSentOnceCancelled) {
  cancel = true;
  server.put("/never", "x");
  EXPECT_EQ(failure(fetch("/never")), std::string("cancelled"));
  EXPECT_EQ(server.count("/never"), 0);
}

TEST_F(HttpAgentTest, BodyLimitIsExact) {
  constexpr std::size_t kLimit = 1048576;
  server.put("/at-limit", std::string(kLimit, 'x'));
  server.put("/past-limit", std::string(kLimit + 1, 'x'));
  const auto at = fetch("/at-limit", kLimit);
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(at->size(), kLimit);
  EXPECT_EQ(failure(fetch("/past-limit", kLimit)), std::string("the response body is larger than request limit: 1048576"));
}

TEST_F(HttpAgentTest, BodyLimitHoldsWithoutAContentLength) {
  // A server that lies about the length is caught while the body streams in.
  server.add_rule({{"path", "/chunky"}, {"action", "body"}, {"body", std::string(2000, 'y')}, {"chunked", true}});
  const auto result = agent.get(server.url("/chunky"), 1000, [](std::span<const char>) { return true; }, cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(describe_http_error(result.error()), "the response body is larger than request limit: 1000");
  EXPECT_TRUE(result.error().in_body);
}

TEST_F(HttpAgentTest, Redirects) {
  server.put("/target", "moved here");
  server.add_rule({{"path", "/moved"}, {"action", "redirect"}, {"location", server.url("/target")}});
  EXPECT_EQ(fetch("/moved"), "moved here");

  const std::string plain = "http://127.0.0.1:1/target";
  server.add_rule({{"path", "/to-http"}, {"action", "redirect"}, {"location", plain}});
  EXPECT_EQ(failure(fetch("/to-http")), "configured for https only: " + plain);

  server.add_rule({{"path", "/loop"}, {"action", "redirect_loop"}});
  EXPECT_EQ(failure(fetch("/loop")), std::string("too many redirects"));

  server.add_rule({{"path", "/nowhere"}, {"action", "status"}, {"code", 302}});
  EXPECT_EQ(failure(fetch("/nowhere")), std::string("redirect failed"));
}

TEST_F(HttpAgentTest, TenRedirectsAreFollowedAndAnEleventhIsNot) {
  server.put("/end", "arrived");
  for (int hop = 0; hop < 11; ++hop) {
    const std::string next = hop == 10 ? "/end" : "/hop/" + std::to_string(hop + 1);
    server.add_rule({{"path", "/hop/" + std::to_string(hop)}, {"action", "redirect"}, {"location", next}});
  }
  EXPECT_EQ(fetch("/hop/1"), "arrived");
  EXPECT_EQ(failure(fetch("/hop/0")), std::string("too many redirects"));
  EXPECT_EQ(server.count("/end"), 1);  // the eleventh redirect's target is never asked for
}

TEST_F(HttpAgentTest, RefusesPlainHttpBeforeSendingAnything) {
  EXPECT_EQ(failure(fetch_bytes(agent, "http://127.0.0.1:1/x", 100, cancel)), std::string("configured for https only: http://127.0.0.1:1/x"));
}

TEST_F(HttpAgentTest, MalformedUrl) {
  const auto result = fetch_bytes(agent, "https://bad host name/x", 100, cancel);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("bad uri: ")) << result.error();
}

TEST_F(HttpAgentTest, UntrustedCertificateGetsTheSentence) {
  const auto result = fetch_bytes(agent, server.untrusted_base_url() + "/x", 100, cancel);
  EXPECT_EQ(failure(result), std::string(kCertificateSentence));
}

TEST_F(HttpAgentTest, ConnectionRefused) {
  EXPECT_EQ(failure(fetch_bytes(agent, "https://127.0.0.1:1/x", 100, cancel)), std::string("connection failed"));
}

TEST_F(HttpAgentTest, OversizedHeader) {
  // The second is one line longer than libcurl keeps for a single header line.
  for (const int size : {70000, 150000}) {
    server.reset();
    server.add_rule({{"path", "/fat"}, {"action", "big_header"}, {"size", size}});
    const auto result = fetch("/fat");
    ASSERT_FALSE(result) << size;
    EXPECT_TRUE(result.error().starts_with("response header is too big: ")) << result.error();
    EXPECT_TRUE(result.error().ends_with(" > 65536")) << result.error();
  }
  // Interim answers, each under the limit, count together with the final
  // one: four blocks of 30 000 bytes pass no limit alone, nor libcurl's
  // 300 KiB for them all, but together they are past ours.
  server.reset();
  server.add_rule({{"path", "/fat"}, {"action", "interim_headers"}, {"size", 30000}, {"count", 4}});
  const auto interim = fetch("/fat");
  ASSERT_FALSE(interim);
  EXPECT_TRUE(interim.error().starts_with("response header is too big: ")) << interim.error();
  EXPECT_TRUE(interim.error().ends_with(" > 65536")) << interim.error();
}

// A handshake the server breaks off: the stack's name once, then its own words.
TEST_F(HttpAgentTest, TlsFailureNamesTheStackOnce) {
  server.add_rule({{"path", "/doh-1"}, {"action", "body"},
                   {"body", R"({"Status": 0, "Answer": [{"type": 1, "data": "127.0.0.1"}]})"}});
  const auto result =
      fetch_bytes(agent, "https://tls-refused.tolva.test:" + std::to_string(server.port()) + "/x", 100, cancel);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("OpenSSL: ")) << result.error();
  EXPECT_EQ(result.error().find("OpenSSL", 1), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("handshake failure"), std::string::npos) << result.error();
}

TEST_F(HttpAgentTest, TruncatedBody) {
  server.put("/short", std::string(5000, 'z'));
  server.add_rule({{"path", "/short"}, {"action", "truncate"}, {"bytes", 100}});
  const auto result = agent.get(server.url("/short"), 10000, [](std::span<const char>) { return true; }, cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::Protocol);
  EXPECT_TRUE(result.error().in_body);
  EXPECT_TRUE(describe_http_error(result.error()).starts_with("protocol: "));
}

TEST_F(HttpAgentTest, PerReadTimeoutBeforeHeadersAndInsideTheBody) {
  server.put("/slow", std::string(5000, 's'));
  server.add_rule({{"path", "/slow"}, {"action", "stall_headers"}, {"seconds", 20}, {"times", 1}});
  server.add_rule({{"path", "/slow"}, {"action", "stall_body"}, {"bytes", 100}, {"seconds", 20}, {"times", 1}});
  const auto no_headers = quick_agent.get(server.url("/slow"), 10000, [](std::span<const char>) { return true; }, cancel);
  ASSERT_FALSE(no_headers);
  EXPECT_EQ(describe_http_error(no_headers.error()), "timeout: per read");
  EXPECT_FALSE(no_headers.error().in_body);
  const auto stalled = quick_agent.get(server.url("/slow"), 10000, [](std::span<const char>) { return true; }, cancel);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(describe_http_error(stalled.error()), "timeout: per read");
  EXPECT_TRUE(stalled.error().in_body);
}

// The silence is measured to the millisecond, not at libcurl's once-a-second
// progress calls, which would first see this one at two seconds.
TEST_F(HttpAgentTest, PerReadTimeoutFiresOnTime) {
  AgentTimings timings = patient_timings();
  timings.read_timeout = 1100ms;
  HttpAgent timed(server.base_url(), test_settings(timings));
  server.put("/warm", "w");
  ASSERT_EQ(fetch_bytes(timed, server.url("/warm"), 10, cancel), "w");  // the connection is made before the clock starts
  server.add_rule({{"path", "/late"}, {"action", "stall_headers"}, {"seconds", 20}});
  const auto start = std::chrono::steady_clock::now();
  const auto result = timed.get(server.url("/late"), 100, [](std::span<const char>) { return true; }, cancel);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(describe_http_error(result.error()), "timeout: per read");
  EXPECT_GE(waited, 1100ms);
  // Room for a loaded machine or Wine's heap checker to be late, and still
  // short of the two seconds a look once a second would take.
  EXPECT_LT(waited, 1900ms);
}

// Cancel ends a transfer in flight, whatever the server does meanwhile.
TEST_F(HttpAgentTest, CancelStopsAStalledBodyAtOnce) {
  server.put("/stuck", std::string(5000, 's'));
  server.add_rule({{"path", "/stuck"}, {"action", "stall_body"}, {"bytes", 100}, {"seconds", 20}});
  // The head and the start of the body are on the wire; the rest never comes.
  testing::CancelWhen closer(cancel, [&] { return server.sent("/stuck") > 0; });
  const auto result = fetch("/stuck");
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(closer.finish()) << "the fetch ended before the body started: " << failure(result);
  EXPECT_FALSE(result);
  EXPECT_LT(ended_at - closer.cancelled_at(), testing::kCancelAllowance);
  EXPECT_EQ(server.count("/stuck"), 1);
}

// A server that sends a little now and then is never silent for a whole
// per-read timeout, yet must not hold a request for ever.
TEST_F(HttpAgentTest, TrickleBelowTheFloorFails) {
  AgentTimings timings = patient_timings();
  timings.floor_window = 1000ms;  // 1 KiB a second, as in the program, over a second instead of a minute
  HttpAgent floored(server.base_url(), test_settings(timings));
  server.put("/drip", std::string(30000, 'd'));
  server.add_rule({{"path", "/drip"}, {"action", "trickle"}, {"bytes", 100}, {"interval", 0.25}, {"times", 1}});
  const auto start = std::chrono::steady_clock::now();
  const auto slow = floored.get(server.url("/drip"), 1 << 20, [](std::span<const char>) { return true; }, cancel);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(slow);
  EXPECT_EQ(describe_http_error(slow.error()), "body data reading stalled");
  EXPECT_TRUE(slow.error().in_body);
  // The whole body at this pace would take 75 s; the floor ends it after a
  // window or two, and a loaded machine may add some seconds.
  EXPECT_LT(waited, 20s);

  // Above the floor, however slow, the body arrives whole.
  server.add_rule({{"path", "/drip"}, {"action", "trickle"}, {"bytes", 3000}, {"interval", 0.25}, {"times", 1}});
  EXPECT_EQ(fetch_bytes(floored, server.url("/drip"), 1 << 20, cancel), std::string(30000, 'd'));
}

TEST_F(HttpAgentTest, ConnectTimeout) {
  AgentTimings timings = quick_timings();
  timings.connect_timeout = 1500ms;
  HttpAgent agent_of_the_blackhole{server.base_url(), test_settings(timings)};
  const auto result = fetch_bytes(agent_of_the_blackhole,
                                  "https://127.0.0.1:" + std::to_string(server.blackhole_port()) + "/x", 100, cancel);
  EXPECT_EQ(failure(result), std::string("timeout: connect"));
}

TEST_F(HttpAgentTest, SinkCanStopTheTransfer) {
  server.put("/big", std::string(300000, 'b'));
  std::size_t seen = 0;
  const auto result = agent.get(
      server.url("/big"), 1 << 20,
      [&](std::span<const char> data) {
        seen += data.size();
        return false;
      },
      cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::BodyRefused);
  EXPECT_GT(seen, 0u);
}

TEST_F(HttpAgentTest, SharedByNineThreads) {
  for (int i = 0; i < 40; ++i) server.put("/piece/" + std::to_string(i), std::string(10000 + i, 'p'));
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < 9; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 40; i += 9) {
        const auto body = fetch_bytes(agent, server.url("/piece/" + std::to_string(i)), 1 << 20, cancel);
        if (body && body->size() == static_cast<std::size_t>(10000 + i)) continue;
        const std::lock_guard lock(mutex);
        failures.push_back("piece " + std::to_string(i) + ": " + failure(body));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// Many threads at once over HTTP/1.1: never more connections than the eight
// the agent keeps, and each used for several requests.
TEST_F(HttpAgentTest, HttpOneKeepsEightConnectionsHoweverManyAsk) {
  for (int i = 0; i < 64; ++i) server.put("/many/" + std::to_string(i), std::string(20000 + i, 'm'));
  std::atomic<int> good{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 64; i += 32) {
        const auto body = fetch_bytes(agent, server.url("/many/" + std::to_string(i)), 1 << 20, cancel);
        if (body && body->size() == static_cast<std::size_t>(20000 + i)) ++good;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(good, 64);
  EXPECT_LE(server.count("CONNECTION"), kConnectionsAtOnce);
  EXPECT_EQ(agent.requests_at_once(), kConnectionsAtOnce);
}

// The same agent against the test server's HTTP/2 port.
class Http2AgentTest : public HttpAgentTest {
 protected:
  std::string url(std::string_view path) const { return server.http2_base_url() + std::string(path); }
  std::expected<void, HttpError> get(HttpAgent& through, std::string_view path) {
    return through.get(url(path), 1 << 20, [](std::span<const char>) { return true; }, cancel);
  }
};

// A long queue of requests opens the few connections and no more, each with
// its share of the streams, and later requests reuse them.
TEST_F(Http2AgentTest, ALongQueueSpreadsOverAFewConnectionsAndNoMore) {
  server.put("/held", std::string(20000, 'h'));
  for (int i = 0; i < 64; ++i) server.put("/many/" + std::to_string(i), std::string(20000 + i, 'm'));
  EXPECT_EQ(agent.requests_at_once(), kConnectionsAtOnce);  // nothing is known of the server yet
  ASSERT_EQ(fetch_bytes(agent, url("/many/0"), 1 << 20, cancel), std::string(20000, 'm'));
  EXPECT_EQ(agent.requests_at_once(), kStreamsAtOnce);
  server.hold_until_all_came("/held", kStreamsAtOnce);
  EXPECT_EQ(testing::at_once(kStreamsAtOnce,
                          [&](int) { return fetch_bytes(agent, url("/held"), 1 << 20, cancel) == std::string(20000, 'h'); }),
            kStreamsAtOnce);
  EXPECT_EQ(server.count("CONNECTION"), kHttp2Connections);
  EXPECT_EQ(testing::at_once(64,
                          [&](int i) {
                            const auto body = fetch_bytes(agent, url("/many/" + std::to_string(i)), 1 << 20, cancel);
                            return body && body->size() == static_cast<std::size_t>(20000 + i);
                          }),
            64);
  EXPECT_EQ(server.count("CONNECTION"), kHttp2Connections);
  // Under Wine a connection has been seen to end before the last one's first
  // request came: six were opened, never more than six at once.
  EXPECT_LE(server.count("CONNECTIONS_AT_ONCE"), kHttp2Connections);
  const json log = server.log("/many/5");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["headers"]["user-agent"], "Tolva-Setup/0.1.0");
}

// A cancel ends the requests on every connection at once.
TEST_F(Http2AgentTest, CancelStopsTheStreamsOfEveryConnection) {
  server.put("/stuck", std::string(5000, 's'));
  ASSERT_TRUE(get(agent, "/stuck"));
  server.add_rule({{"path", "/stuck"}, {"action", "stall_body"}, {"bytes", 100}, {"seconds", 30}});
  std::atomic<int> cancelled{0};
  std::chrono::steady_clock::time_point cancelled_at;
  std::jthread canceller([&] {
    testing::wait_until([&] { return server.count("/stuck") == 1 + kStreamsAtOnce; });
    cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
  });
  testing::at_once(kStreamsAtOnce, [&](int) {
    const auto result = get(agent, "/stuck");
    if (!result && result.error().kind == HttpErrorKind::Cancelled) ++cancelled;
    return true;
  });
  const auto ended_at = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(cancelled, kStreamsAtOnce);
  EXPECT_LT(ended_at - cancelled_at, testing::kCancelAllowance);
  EXPECT_EQ(server.count("CONNECTION"), kHttp2Connections);
}

// The faults that matter, as the same wording: a status, a stall before the
// headers and inside the body, a body cut off with its connection, and a
// stream the server resets, which is the "http: " row.
TEST_F(Http2AgentTest, FaultsAreWordedAsOverHttpOne) {
  server.put("/doc", std::string(100000, 'd'));
  struct Case {
    json rule;
    std::string text_starts;
    bool in_body;
  };
  const std::vector<Case> cases = {
      {{{"action", "status"}, {"code", 503}}, "the server answered 503", false},
      {{{"action", "stall_headers"}, {"seconds", 20}}, "timeout: per read", false},
      {{{"action", "stall_body"}, {"bytes", 100}, {"seconds", 20}}, "timeout: per read", true},
      {{{"action", "truncate"}, {"bytes", 1000}}, "protocol: ", true},
      {{{"action", "reset"}, {"bytes", 1000}}, "http: ", true},
      {{{"action", "stall_headers"}, {"seconds", 0.2}}, "http: ", false},
  };
  for (const Case& c : cases) {
    server.reset();
    json rule = c.rule;
    rule["path"] = "/doc";
    rule["times"] = 1;
    server.add_rule(rule);
    const auto result = get(quick_agent, "/doc");
    ASSERT_FALSE(result) << rule.dump();
    const std::string text = describe_http_error(result.error());
    EXPECT_TRUE(text.starts_with(c.text_starts)) << rule.dump() << ": " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(result.error().in_body, c.in_body) << rule.dump() << ": " << text;
    // The connection, or the next one, serves the next request.
    EXPECT_TRUE(get(quick_agent, "/doc")) << rule.dump();
  }
}

TEST_F(Http2AgentTest, CancelStopsOneStreamAtOnceAndSparesTheOthers) {
  server.put("/stuck", std::string(5000, 's'));
  server.put("/fine", std::string(5000, 'f'));
  ASSERT_TRUE(get(agent, "/fine"));
  server.add_rule({{"path", "/stuck"}, {"action", "stall_body"}, {"bytes", 100}, {"seconds", 20}});
  std::atomic<bool> stop_stuck{false};
  std::atomic<bool> body_started{false};
  testing::CancelWhen closer(stop_stuck, [&] { return body_started.load(); });
  const auto result = agent.get(
      url("/stuck"), 1 << 20,
      [&](std::span<const char>) {
        body_started = true;
        return true;
      },
      stop_stuck);
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(closer.finish()) << "the request ended before its body started";
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::Cancelled);
  EXPECT_LT(ended_at - closer.cancelled_at(), testing::kCancelAllowance);
  EXPECT_TRUE(get(agent, "/fine"));
  EXPECT_EQ(server.count("CONNECTION"), 1);
}

TEST(DescribeHttpError, WordsEveryKind) {
  const std::vector<std::pair<HttpError, std::string>> cases = {
      {{HttpErrorKind::Status, "", 404}, "the server answered 404"},
      {{HttpErrorKind::Io, "Connection reset by peer"}, "io: Connection reset by peer"},
      {{HttpErrorKind::ReadTimeout, ""}, "timeout: per read"},
      {{HttpErrorKind::ConnectTimeout, ""}, "timeout: connect"},
      {{HttpErrorKind::HostNotFound, "x"}, "host not found"},
      {{HttpErrorKind::ConnectionFailed, "x"}, "connection failed"},
      {{HttpErrorKind::TooManyRedirects, ""}, "too many redirects"},
      {{HttpErrorKind::RedirectFailed, ""}, "redirect failed"},
      {{HttpErrorKind::BodyTooLarge, "", 1048576}, "the response body is larger than request limit: 1048576"},
      {{HttpErrorKind::HttpsOnly, "http://a/b"}, "configured for https only: http://a/b"},
      {{HttpErrorKind::HeaderTooBig, "", 70001}, "response header is too big: 70001 > 65536"},
      {{HttpErrorKind::Tls, "SSL_connect failed"}, "OpenSSL: SSL_connect failed"},
      {{HttpErrorKind::Certificate, "unable to get local issuer certificate"}, std::string(kCertificateSentence)},
      {{HttpErrorKind::Protocol, "transfer closed"}, "protocol: transfer closed"},
      {{HttpErrorKind::BadUri, "Bad scheme"}, "bad uri: Bad scheme"},
      {{HttpErrorKind::Http, "stream error"}, "http: stream error"},
      {{HttpErrorKind::InvalidProxy, ""}, "invalid proxy url"},
      {{HttpErrorKind::ProxyConnect, "CONNECT tunnel failed, response 403"},
       "CONNECT proxy failed: CONNECT tunnel failed, response 403"},
      {{HttpErrorKind::Other, "invalid peer certificate somewhere"}, std::string(kCertificateSentence)},
      {{HttpErrorKind::Stalled, ""}, "body data reading stalled"},
      {{HttpErrorKind::Cancelled, ""}, "cancelled"},
      {{HttpErrorKind::Other, "weird"}, "other: weird"},
      // The caller adds the full stop, and the window shows one line.
      {{HttpErrorKind::Io, "reset by peer.\r\nagain."}, "io: reset by peer. again"},
      {{HttpErrorKind::Tls, "handshake failed. "}, "OpenSSL: handshake failed"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_http_error(error), text);
}

// Setup's own words for a kind are in the user's language; the client's and
// the system's details stay as they came, in whatever language they are.
TEST(DescribeHttpError, SetupsOwnWordsFollowTheLanguageAndTheClientsStay) {
  struct Case {
    HttpError error;
    std::string_view language;
    std::string shown;
  };
  const Case cases[] = {
      {{HttpErrorKind::Status, "", 503}, "de", "der Server antwortete mit 503"},
      {{HttpErrorKind::Status, "", 404}, "ja", "サーバーが 404 を返しました"},
      {{HttpErrorKind::HostNotFound, "x"}, "fr", "hôte introuvable"},
      {{HttpErrorKind::ReadTimeout, ""}, "pl", "przekroczono czas odczytu"},
      {{HttpErrorKind::ProxyUnreachable, "proxy.corp:8080"}, "de", "keine Verbindung zum Proxy proxy.corp:8080"},
      {{HttpErrorKind::FolderLacks, "downloads\\builds\\7.json"}, "zh-Hans", "版本文件夹中缺少 downloads\\builds\\7.json"},
      {{HttpErrorKind::Other, "invalid peer certificate somewhere"}, "es",
       "algo en esta red respondió en su lugar con un certificado en el que Setup no puede confiar. Puede que un "
       "filtro de red o un proxy lo esté bloqueando; prueba con otra red"},
      {{HttpErrorKind::Io, "Connection reset by peer"}, "de", "io: Connection reset by peer"},
      {{HttpErrorKind::Tls, "OpenSSL: SSL_connect failed"}, "ja", "OpenSSL: SSL_connect failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_http_message(c.error).in(c.language), c.shown) << c.shown;
  // The English of a keyed kind is still the client's description, word for word.
  for (const HttpErrorKind kind : {HttpErrorKind::ReadTimeout, HttpErrorKind::ConnectTimeout,
                                   HttpErrorKind::HostNotFound, HttpErrorKind::ConnectionFailed,
                                   HttpErrorKind::TooManyRedirects, HttpErrorKind::RedirectFailed,
                                   HttpErrorKind::Stalled, HttpErrorKind::Cancelled, HttpErrorKind::ProxyUnreachable,
                                   HttpErrorKind::ProxySignInUnsupported, HttpErrorKind::ProxySignInRefused,
                                   HttpErrorKind::FolderMissing, HttpErrorKind::FolderLacks,
                                   HttpErrorKind::FolderOddEntry}) {
    const HttpError error{kind, "proxy.corp:3128"};
    const text::Message message = describe_http_message(error);
    EXPECT_TRUE(message.key().has_value()) << client_description(error);
    EXPECT_EQ(message.english(), client_description(error));
    EXPECT_NE(message.in("de"), client_description(error));
  }
}

// The libraries' own header limits (libcurl's total, nghttp2's count of
// CONTINUATION frames) read as ours does.
TEST(ClassifyTest, TheLibrariesHeaderLimitsReadAsOurs) {
  for (const auto& [detail, size] : {std::pair{"Too large response headers: 307736 > 307200", 307736},
                                     std::pair{"Too many CONTINUATION frames following a HEADER frame", 65537}}) {
    CurlResult result;
    result.code = std::string_view(detail).starts_with("Too large") ? CURLE_RECV_ERROR : CURLE_HTTP2_STREAM;
    result.detail = detail;
    result.sent = true;
    result.header_bytes = 12000;
    EXPECT_EQ(client_description(classify(result)),
              "response header is too big: " + std::to_string(size) + " > 65536") << detail;
  }
  // Past the header block the same words aren't about headers.
  CurlResult body;
  body.code = CURLE_RECV_ERROR;
  body.detail = "Connection reset by peer";
  body.in_body = true;
  EXPECT_EQ(client_description(classify(body)), "io: Connection reset by peer");
}

}  // namespace
}  // namespace tolva::net
