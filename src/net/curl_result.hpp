// How a finished libcurl transfer becomes the agent's error: from what libcurl
// returned and what the transfer's callbacks saw, with no handle involved.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "net/http_error.hpp"
#include "net/watched_transfer.hpp"

namespace tolva::net {

struct CurlResult {
  CURLcode code = CURLE_OK;
  WatchStop stop = WatchStop::None;
  std::string detail;      // libcurl's error text
  long status = 0;         // of the last response
  long proxy_status = 0;   // the proxy's answer to CONNECT
  long verify_result = 0;  // OpenSSL's verdict on the server's certificate chain
  std::string proxy;       // the proxy's URL, empty for a direct connection
  unsigned long proxy_sign_ins = 0;       // the schemes Setup could sign in with
  unsigned long proxy_sign_ins_asked = 0;  // the schemes the proxy asked for
  bool connected = false;  // a connection (to the proxy, when there is one) was made
  bool sent = false;       // the request was on its way
  bool in_body = false;    // the header block of a successful answer had ended
  bool body_too_large = false;
  bool header_too_big = false;
  bool refused = false;    // the body's reader stopped the transfer
  std::uint64_t body_limit = 0;
  std::uint64_t header_bytes = 0;  // of the current header block
};

// The error of a transfer that did not succeed.
HttpError classify(const CurlResult& result);

}  // namespace tolva::net
