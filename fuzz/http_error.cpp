// The wording of a failed request, for any error the agent can report: one
// line, lower case first, no final stop, the stack's name at most once.
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "net/http_error.hpp"

using tolva::fuzz::check;
using tolva::net::HttpErrorKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const auto kind = static_cast<HttpErrorKind>(data[0] % (static_cast<int>(HttpErrorKind::Other) + 1));
  std::uint64_t number = 0;
  for (int i = 1; i < 9; ++i) number = number << 8 | data[i];
  const tolva::net::HttpError error{kind, std::string(reinterpret_cast<const char*>(data + 9), size - 9), number};
  const std::string text = tolva::net::describe_http_error(error);
  check(!text.empty(), "never empty");
  if (error.detail.find('\n') == std::string::npos) check(text.find('\n') == std::string::npos, "one line");
  check(!(text.front() >= 'A' && text.front() <= 'Z') || text.starts_with("CONNECT") || text.starts_with("OpenSSL"),
        "begins in lower case, or with a name");
  return 0;
}
