// The test release server as the tests see it: where it listens, the folder it
// serves, and the faults it can be told to show.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/curl_handle.hpp"

namespace tolva::testing {

class TestServer {
 public:
  // The server that CTest started for this test program; fails the test when
  // there is none.
  static TestServer& get();

  std::string base_url() const;            // https://127.0.0.1:PORT, trusted by test builds
  std::string untrusted_base_url() const;  // the same content behind a root nobody trusts
  std::string http2_base_url() const;      // the same content and rules over HTTP/2 only
  std::string plain_base_url() const;      // the same over plain HTTP, for what Windows fetches itself
  int port() const { return port_; }
  int blackhole_port() const { return blackhole_port_; }  // accepts no connection: connects time out
  int proxy_port() const { return proxy_port_; }          // a CONNECT proxy, counted under "CONNECT"
  int http2_port() const { return http2_port_; }
  std::string url(std::string_view path) const { return base_url() + std::string(path); }
  const std::string& served_folder() const { return served_; }

  // Places a file at a path under the served folder (e.g. "/downloads/x").
  void put(std::string_view path, std::string_view bytes) const;

  // {"path": ..., "action": ..., "times": N, ...}; see tools/test_server.py.
  void add_rule(const nlohmann::json& rule) const;
  // The next `requests` requests to the path are held until all of them have
  // come (or 20 s have passed), then answered: the client had them on their
  // way at once.
  void hold_until_all_came(std::string_view path, int requests) const {
    add_rule({{"path", path}, {"action", "gather"}, {"count", requests}, {"times", requests}, {"seconds", 20}});
  }
  void reset() const;
  int count(std::string_view path) const;
  // Answers to the path that the server has put on the wire, as far as they
  // go before any stall (HTTP/1.1 only): once this is above zero, the client
  // can have the answer, or the start of a body that then stalls.
  int sent(std::string_view path) const { return count("SENT" + std::string(path)); }
  nlohmann::json log(std::string_view path) const;

  // The pieces the served folder holds, by the paths they are asked for at
  // ("/downloads/chunks/<SHA-256>.gz"), in order.
  std::vector<std::string> piece_paths() const;
  // The same rule for each of them, with its path.
  void add_piece_rule(const nlohmann::json& rule) const;
  // Requests for any of them since the last reset.
  int piece_requests() const;

 private:
  TestServer();
  std::string control(std::string_view method, std::string_view path, const std::string& body) const;

  int port_ = 0;
  int untrusted_port_ = 0;
  int blackhole_port_ = 0;
  int proxy_port_ = 0;
  int http2_port_ = 0;
  int plain_port_ = 0;
  std::string served_;
  mutable std::mutex control_mutex_;
  mutable net::CurlHandle control_handle_;
};

}  // namespace tolva::testing
