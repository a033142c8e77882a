/*
 * Connects the tests to a server that is already running, whose ports and folder come from a state
 * file named in the environment. Files are written straight into the served folder, while rules,
 * counts and logs travel as HTTPS requests through control(), which shares one curl handle under a
 * mutex and throws on failure. The piece methods list the chunk folder afresh on each call and
 * send one control request per file found.
 */
#include "support/test_server.hpp"

#include "net/tls_trust.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "net/curl_handle.hpp"

namespace tolva::testing {
namespace {

// Curl treats a return value other than the number of bytes offered as a write error and ends the
// transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

TestServer& TestServer::get() {
  // Built on first use; if the constructor throws, the next call tries again.
  static TestServer server;
  return server;
}

TestServer::TestServer() {
  const char* state = std::getenv("TOLVA_TEST_SERVER");
  if (state == nullptr) throw std::runtime_error("TOLVA_TEST_SERVER is not set: run the tests through CTest");
  std::ifstream in(state);
  // Values are split at whitespace and read in this order, so the state file must match it and the
  // folder's path can't contain spaces.
  if (!(in >> port_ >> untrusted_port_ >> blackhole_port_ >> proxy_port_ >> served_ >> http2_port_ >> plain_port_)) throw std::runtime_error("test server state unreadable");
}

std::string TestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string TestServer::plain_base_url() const { return "http://127.0.0.1:" + std::to_string(plain_port_); }

std::string TestServer::http2_base_url() const { return "https://127.0.0.1:" + std::to_string(http2_port_); }

std::string TestServer::untrusted_base_url() const {
  return "https://127.0.0.1:" + std::to_string(untrusted_port_);
}

void TestServer::put(std::string_view path, std::string_view bytes) const {
  // Joining an absolute path would replace the served folder, so the leading slash is dropped:
  // "/downloads/x" lands in downloads/x beneath it.
  const std::filesystem::path target = std::filesystem::path(served_) / std::filesystem::path(path).relative_path();
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + target.string());
}

std::string TestServer::control(std::string_view method, std::string_view path, const std::string& body) const {
  // One kept connection for every control request: a TLS handshake each would
  // cost tens of milliseconds (far more under Wine), hundreds of times over in
  // the tests that set a rule for every piece.
  std::lock_guard lock(control_mutex_);
  if (!control_handle_) {
    control_handle_ = net::new_curl_handle(true, net::TlsTrust::built_in_only());
    // An empty string turns proxies off, including those set in environment variables, which tests
    // may change.
    curl_easy_setopt(control_handle_.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(control_handle_.get(), CURLOPT_WRITEFUNCTION, append);
    // Makes a status of 400 or above fail the request, so that it throws below instead of
    // returning an error page.
    curl_easy_setopt(control_handle_.get(), CURLOPT_FAILONERROR, 1L);
  }
  CURL* easy = control_handle_.get();
  const std::string url = base_url() + std::string(path);
  std::string answer;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Set again for every request, because the kept handle would otherwise still point at the
  // previous call's string.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  if (method == "POST") {
    // Curl keeps only the pointer, which is enough because body outlives the transfer below.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else {
    // Switches the handle back to GET after an earlier POST.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode code = curl_easy_perform(easy);
  if (code != CURLE_OK) throw std::runtime_error(std::string("test server control failed: ") + curl_easy_strerror(code));
  return answer;
}

void TestServer::add_rule(const nlohmann::json& rule) const { control("POST", "/_control/rule", rule.dump()); }

std::vector<std::string> TestServer::piece_paths() const {
  std::vector<std::string> paths;
  const std::filesystem::path chunks = std::filesystem::path(served_) / "downloads" / "chunks";
  // Nothing published yet means no pieces, not an error.
  if (!std::filesystem::is_directory(chunks)) return paths;
  for (const auto& entry : std::filesystem::directory_iterator(chunks)) {
    paths.push_back("/downloads/chunks/" + entry.path().filename().string());
  }
  // Directory order is unspecified; sorting gives tests a stable one.
  std::ranges::sort(paths);
  return paths;
}

void TestServer::add_piece_rule(const nlohmann::json& rule) const {
  for (const std::string& path : piece_paths()) {
    // Each piece gets its own copy, and a "path" already in the rule is overwritten. Pieces added
    // later aren't covered.
    nlohmann::json one = rule;
    one["path"] = path;
    add_rule(one);
  }
}

int TestServer::piece_requests() const {
  int requests = 0;
  for (const std::string& path : piece_paths()) requests += count(path);
  return requests;
}

void TestServer::reset() const { control("POST", "/_control/reset", "{}"); }

int TestServer::count(std::string_view path) const {
  // The path goes into the query unescaped, so it must not hold characters such as & or #.
  return nlohmann::json::parse(control("GET", "/_control/count?path=" + std::string(path), ""))["count"].get<int>();
}

nlohmann::json TestServer::log(std::string_view path) const {
  return nlohmann::json::parse(control("GET", "/_control/log?path=" + std::string(path), ""))["requests"];
}

}  // namespace tolva::testing
