// The gzip member decoder: no piece unpacks past its cap. The first two bytes
// choose the cap.
#include <cstdint>
#include <span>
#include <string>

#include "download/gzip_member.hpp"
#include "fuzz_check.hpp"

using tolva::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t cap = (std::size_t{data[0]} << 8 | data[1]) + 1;
  const std::span<const char> body(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string out;
  const auto unpacked = tolva::download::unpack_gzip_member(body, cap, out);
  check(out.size() <= cap, "no more unpacked bytes than the cap");
  if (!unpacked) check(!unpacked.error().empty(), "a fault has a name");
  return 0;
}
