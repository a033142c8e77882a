/*
 * Checks DNS-over-HTTPS lookups against a local test server whose /doh-1 and /doh-2 paths play the
 * resolvers. The first group calls SecureDns directly and compares the host:port:addresses entry
 * it returns, or the empty string when it has none. The last group goes through HttpAgent, so the
 * looked-up address must also carry a real fetch. The request counts and logs kept by the server
 * show who was asked and how often. That server is shared between tests, so each test that uses it
 * resets it before adding rules.
 */
#include "net/secure_dns.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "net/fetch_bytes.hpp"
#include "net/http_agent.hpp"
#include "support/test_server.hpp"
#include "support/waiting.hpp"

namespace tolva::net {
namespace {

using nlohmann::json;
using testing::TestServer;
using namespace std::chrono_literals;

// Type 1 is an A record. The owner name is "x." whatever host is asked for, so tests that get this
// address back also show that the name isn't compared with the question.
json a_record(const std::string& address) { return {{"name", "x."}, {"type", 1}, {"TTL", 60}, {"data", address}}; }

// The status is a DNS response code: 0 is success, 2 a server failure, 3 no such name.
std::string answer(int status, json records) {
  return json{{"Status", status}, {"Answer", std::move(records)}}.dump();
}

// GoogleTest builds a new fixture for each test, so dns and cancel start fresh while the server
// behind the reference lives on.
class SecureDnsTest : public ::testing::Test {
 protected:
  void SetUp() override { server.reset(); }

  // The body is sent as given, so a test can also hand in text that is no valid answer.
  void answer_at(std::string_view path, std::string body) {
    server.add_rule({{"path", path}, {"action", "body"}, {"body", std::move(body)}});
  }

  // Has to stay above dns, whose initializer calls server.url(): members are initialized in the
  // order of their declaration.
  const TestServer& server = TestServer::get();
  // No case here waits for the lookup timeout; a long one keeps a loaded machine from failing them.
  SecureDns dns{{server.url("/doh-1"), server.url("/doh-2")}, 10000ms, std::make_shared<ProxyChoice>(ProxySources{})};
  std::atomic<bool> cancel{false};
};

TEST_F(SecureDnsTest, SecondEndpointAnswersWhenTheFirstFails) {
  server.add_rule({{"path", "/doh-1"}, {"action", "status"}, {"code", 503}});
  answer_at("/doh-2", answer(0, json::array({a_record("10.1.2.3")})));
  EXPECT_EQ(dns.resolve_entry("releases.example", 8443, cancel), "releases.example:8443:10.1.2.3");
  const json asked = server.log("/doh-2");
  // Ends the test if nothing was logged, because indexing a const json array past its end is
  // undefined behaviour.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["query"], "name=releases.example&type=A");
  EXPECT_EQ(asked[0]["headers"]["accept"], "application/dns-json");
  EXPECT_FALSE(asked[0]["headers"].contains("user-agent"));
}

// Two calls make one request to each endpoint: "no such name" from the first still leads to the
// second, and the empty result is then remembered.
TEST_F(SecureDnsTest, NoSuchNameIsCachedAndLeftToTheSystem) {
  answer_at("/doh-1", answer(3, json::array()));
  answer_at("/doh-2", answer(3, json::array()));
  EXPECT_EQ(dns.resolve_entry("nowhere.example", 443, cancel), "");
  EXPECT_EQ(dns.resolve_entry("nowhere.example", 443, cancel), "");
  EXPECT_EQ(server.count("/doh-1"), 1);
  EXPECT_EQ(server.count("/doh-2"), 1);
}

TEST_F(SecureDnsTest, KeepsARecordsInOrderAndAtMostSixteen) {
  json records = json::array({{{"type", 5}, {"data", "alias.example."}}});
  for (int i = 1; i <= 17; ++i) records.push_back(a_record("10.0.0." + std::to_string(i)));
  records.push_back(a_record("010.0.0.1"));  // not a dotted quad
  answer_at("/doh-1", answer(0, records));
  const std::string entry = dns.resolve_entry("many.example", 443, cancel);
  std::string expected = "many.example:443:";
  for (int i = 1; i <= 16; ++i) expected += (i > 1 ? "," : "") + std::string("10.0.0.") + std::to_string(i);
  EXPECT_EQ(entry, expected);
  // A usable answer from the first endpoint ends the search.
  EXPECT_EQ(server.count("/doh-2"), 0);
}

TEST_F(SecureDnsTest, CnameThenTwoAddresses) {
  answer_at("/doh-1", answer(0, json::array({{{"type", 5}, {"data", "cdn.example."}}, a_record("10.9.9.1"),
                                             a_record("10.9.9.2")})));
  EXPECT_EQ(dns.resolve_entry("www.example", 443, cancel), "www.example:443:10.9.9.1,10.9.9.2");
}

// The cache ignores letter case, yet each entry repeats its caller's spelling, and the query
// carries the spelling of the first call.
TEST_F(SecureDnsTest, LetterCaseIsLookedUpOnce) {
  answer_at("/doh-1", answer(0, json::array({a_record("10.4.4.4")})));
  EXPECT_EQ(dns.resolve_entry("Mixed.Example", 443, cancel), "Mixed.Example:443:10.4.4.4");
  EXPECT_EQ(dns.resolve_entry("mixed.example", 443, cancel), "mixed.example:443:10.4.4.4");
  EXPECT_EQ(server.count("/doh-1"), 1);
  EXPECT_EQ(server.log("/doh-1")[0]["query"], "name=Mixed.Example&type=A");
}

// The form of the host alone decides here, which is why both counts stay at zero.
TEST_F(SecureDnsTest, LiteralsAndLocalhostNeverAsk) {
  for (const char* host : {"127.0.0.1", "LOCALHOST", "localhost", "[::1]"}) EXPECT_EQ(dns.resolve_entry(host, 443, cancel), "");
  EXPECT_EQ(server.count("/doh-1"), 0);
  EXPECT_EQ(server.count("/doh-2"), 0);
}

// One body doesn't parse, the other parses but has a string where the record array belongs. Both
// count as no answer, and neither may let a JSON exception escape.
TEST_F(SecureDnsTest, BrokenAnswersYieldNothing) {
  answer_at("/doh-1", "not json");
  answer_at("/doh-2", json{{"Status", 0}, {"Answer", "none"}}.dump());
  EXPECT_EQ(dns.resolve_entry("broken.example", 443, cancel), "");
}

TEST(AddressesInAnswer, Rules) {
  EXPECT_EQ(addresses_in_answer(answer(0, json::array({a_record("1.2.3.4")}))), std::vector<std::string>{"1.2.3.4"});
  // A failure status discards the whole answer, even with a well-formed record in it.
  EXPECT_TRUE(addresses_in_answer(answer(2, json::array({a_record("1.2.3.4")}))).empty());
  // The status must be a JSON integer: 0.0 equals zero but is a float.
  EXPECT_TRUE(addresses_in_answer(R"({"Status": 0.0, "Answer": [{"type": 1, "data": "1.2.3.4"}]})").empty());
  EXPECT_TRUE(addresses_in_answer(R"({"Status": 0})").empty());
  // A type given as a string and an element that is no object are passed over without an error.
  EXPECT_TRUE(addresses_in_answer(R"({"Status": 0, "Answer": [{"type": "1", "data": "1.2.3.4"}, 7]})").empty());
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.2.3.a", "", "1..2.3", " 1.2.3.4"}) {
    EXPECT_FALSE(is_ipv4_address(bad)) << bad;
  }
  // Covers the upper bound 255 and a lone 0, which is allowed although a leading zero as in 01 is
  // not.
  EXPECT_TRUE(is_ipv4_address("255.0.10.199"));
}

// The resolver's answer is what the agent connects to: a name that only
// DNS-over-HTTPS knows reaches the local server, whose certificate names it.
// Lookups these tests don't time out: a loaded machine (or Wine's heap
// checker) can take seconds over one handshake.
AgentTimings patient_lookups() {
  AgentTimings timings;
  timings.lookup_timeout = std::chrono::minutes(1);
  return timings;
}

TEST(SecureDnsAgent, AgentConnectsToTheLookedUpAddress) {
  const TestServer& server = TestServer::get();
  server.reset();
  // The answer supplies the address only; the port still comes from the URL.
  server.add_rule({{"path", "/doh-1"}, {"action", "body"}, {"body", answer(0, json::array({a_record("127.0.0.1")}))}});
  server.put("/hello", "hello by name");
  const std::string base = "https://releases.tolva.test:" + std::to_string(server.port());
  HttpAgent agent(base, AgentSettings{patient_lookups(), {server.url("/doh-1"), server.url("/doh-2")}});
  std::atomic<bool> cancel{false};
  EXPECT_EQ(fetch_bytes(agent, base + "/hello", 100, cancel), "hello by name");
  EXPECT_EQ(fetch_bytes(agent, base + "/hello", 100, cancel), "hello by name");
  EXPECT_EQ(server.count("/doh-1"), 1);
}

// A redirect to another name (a CDN's, typically) is resolved the same way:
// through DNS-over-HTTPS, which alone knows both names here.
TEST(SecureDnsAgent, RedirectHopsAreResolvedToo) {
  const TestServer& server = TestServer::get();
  server.reset();
  server.add_rule({{"path", "/doh-1"}, {"action", "body"}, {"body", answer(0, json::array({a_record("127.0.0.1")}))}});
  server.put("/moved-here", "found by name");
  const std::string port = std::to_string(server.port());
  // The target has another host name but the same port, so only a second lookup can lead the fetch
  // back to this server.
  server.add_rule({{"path", "/start"}, {"action", "redirect"}, {"location", "https://cdn.tolva.test:" + port + "/moved-here"}});
  const std::string base = "https://releases.tolva.test:" + port;
  HttpAgent agent(base, AgentSettings{patient_lookups(), {server.url("/doh-1"), server.url("/doh-2")}});
  std::atomic<bool> cancel{false};
  EXPECT_EQ(fetch_bytes(agent, base + "/start", 100, cancel), "found by name");
  const json asked = server.log("/doh-1");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0]["query"], "name=releases.tolva.test&type=A");
  EXPECT_EQ(asked[1]["query"], "name=cdn.tolva.test&type=A");
}

// Closing the window must not wait for a resolver that doesn't answer.
TEST(SecureDnsAgent, CancelStopsALookupInFlight) {
  const TestServer& server = TestServer::get();
  server.reset();
  server.add_rule({{"path", "/doh-1"}, {"action", "stall_headers"}, {"seconds", 20}});
  const std::string base = "https://releases.tolva.test:" + std::to_string(server.port());
  AgentTimings timings;
  // Half of the 20 second stall, so a lookup that missed the cancel would run into this timeout
  // instead of an answer.
  timings.lookup_timeout = 10000ms;
  HttpAgent agent(base, AgentSettings{timings, {server.url("/doh-1"), server.url("/doh-2")}});
  std::atomic<bool> cancel{false};
  // The lookup is in flight once the resolver has its request.
  testing::CancelWhen closer(cancel, [&] { return server.count("/doh-1") > 0; });
  EXPECT_FALSE(fetch_bytes(agent, base + "/hello", 100, cancel));
  // Taken before finish(), so that time spent there isn't counted against the cancel.
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(closer.finish()) << "the fetch ended before the lookup was asked for";
  EXPECT_LT(ended_at - closer.cancelled_at(), testing::kCancelAllowance);
  // A cancelled lookup must not move on to the second endpoint as a failed one does.
  EXPECT_EQ(server.count("/doh-2"), 0);
}

// Every connection to the server takes the one answer: a long queue of
// requests over HTTP/2 opens several, and DNS-over-HTTPS is asked once.
TEST(SecureDnsAgent, EveryConnectionTakesTheOneAnswer) {
  const TestServer& server = TestServer::get();
  server.reset();
  server.add_rule({{"path", "/doh-1"}, {"action", "body"}, {"body", answer(0, json::array({a_record("127.0.0.1")}))}});
  server.put("/held", "held by name");
  const std::string base = "https://releases.tolva.test:" + std::to_string(server.http2_port());
  HttpAgent agent(base, AgentSettings{patient_lookups(), {server.url("/doh-1"), server.url("/doh-2")}});
  std::atomic<bool> cancel{false};
  // One fetch goes first, so the lookup is done before the queue starts; its connection is among
  // those counted below.
  ASSERT_EQ(fetch_bytes(agent, base + "/held", 100, cancel), "held by name");
  ASSERT_EQ(agent.requests_at_once(), kStreamsAtOnce);
  // Must match the number of fetches started below, since the answers are held until that many
  // requests have come.
  server.hold_until_all_came("/held", kStreamsAtOnce);
  EXPECT_EQ(testing::at_once(kStreamsAtOnce, [&](int) { return fetch_bytes(agent, base + "/held", 100, cancel) == "held by name"; }),
            kStreamsAtOnce);
  EXPECT_EQ(server.count("CONNECTION"), kHttp2Connections + 1);  // and the resolver's own, to /doh-1
  EXPECT_EQ(server.count("/doh-1"), 1);
  EXPECT_EQ(server.count("/doh-2"), 0);
}

}  // namespace
}  // namespace tolva::net
