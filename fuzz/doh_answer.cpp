// The DNS-over-HTTPS answer reader: only dotted quads come out.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/secure_dns.hpp"

using tolva::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const auto& address : tolva::net::addresses_in_answer(body)) {
    check(tolva::net::is_ipv4_address(address), "only IPv4 addresses");
  }
  return 0;
}
