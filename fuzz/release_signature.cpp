// A signature file as a server could send it, checked against the product's
// release keys: lines of any kind, lengths and line ends. Besides crashes: no
// input ever passes (the message is fixed, so passing would be a forgery),
// and every refusal is one of the known reasons.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "list/release_keys.hpp"
#include "list/release_signature.hpp"

using tolva::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string message = tolva::list::signed_pointer_message(R"({"stable": {"build": "0", "version": "1.0.0"}})");
  const auto checked = tolva::list::check_release_signature(message, file, tolva::list::release_public_keys());
  check(!checked, "nothing passes without the private key");
  const std::string& reason = checked.error();
  check(reason == "its signature is empty" || reason == "a signature is malformed" ||
            reason == "its signature doesn't match",
        "a refusal gives one of the known reasons");
  return 0;
}
