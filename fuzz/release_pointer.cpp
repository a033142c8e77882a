// The release pointer reader on any document.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "list/release_pointer.hpp"
#include "os/text.hpp"

using tolva::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto live = tolva::list::read_release_pointer(document);
  if (live) {
    check(live->build.size() == 40, "a live build id of 40 characters");
    check(tolva::list::is_version(live->version), "a live version in version form");
  } else {
    // The reason is shown in the window: one line of valid text.
    check(tolva::os::utf8_to_utf16(live.error()).has_value(), "the reason is valid UTF-8");
    check(live.error().find('\n') == std::string::npos, "the reason is one line");
  }
  return 0;
}
