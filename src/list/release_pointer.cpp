/*
 * Turns the pointer's JSON text into a LiveBuild, or a reason in words when it can't. Reading goes
 * from the outside in: the text must parse, the channel must be there, its build and version must
 * have the right form, and then the optional sequence and expiry are taken from the top level.
 * Signers are left empty.
 */
#include "list/release_pointer.hpp"

#include "list/hex.hpp"
#include "list/json_reader.hpp"

namespace tolva::list {
namespace {

constexpr std::string_view kReleasePointerPath = "/downloads/rollout.json";
constexpr std::string_view kChannel = "stable";

// Null for a value that isn't an object as well as for a missing key. The result points into
// `value`, so it is good only while that lives.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace

std::string release_pointer_url(std::string_view base_url) {
  return std::string(base_url) + std::string(kReleasePointerPath);
}

std::string server_name(std::string_view base_url) {
  const auto scheme_end = base_url.find("://");
  return std::string(scheme_end == std::string_view::npos ? base_url : base_url.substr(scheme_end + 3));
}

bool is_version(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    // With no dot left, find gives npos, which min turns into the end of the text. So 1.0.12
    // yields 1, 0 and 12, and a trailing dot yields an empty last part, which is refused.
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty() || (part.size() > 1 && part.front() == '0')) return false;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
    }
    ++parts;
    if (dot == text.size()) return parts == 3;
    start = dot + 1;
  }
}

std::expected<LiveBuild, std::string> read_release_pointer(std::string_view document) {
  auto value = parse_json(document);
  if (!value) return std::unexpected("not JSON: " + value.error());

  const nlohmann::json* live = member(*value, kChannel);
  if (live == nullptr || live->is_null()) return std::unexpected("no build is live yet");

  const nlohmann::json* build = member(*live, "build");
  const nlohmann::json* version = member(*live, "version");
  // The type is tested before get_ref, which throws when the value isn't a string.
  if (build == nullptr || !build->is_string() || !is_build_id(build->get_ref<const std::string&>()) ||
      version == nullptr || !version->is_string() || !is_version(version->get_ref<const std::string&>())) {
    return std::unexpected("the live build is malformed");
  }
  LiveBuild result{build->get<std::string>(), version->get<std::string>()};
  // A missing member leaves the field empty, but a JSON null is present and fails as malformed, as
  // do -1 and 1.5.
  if (const nlohmann::json* sequence = member(*value, "sequence")) {
    if (!sequence->is_number_unsigned()) return std::unexpected("its sequence is malformed");
    result.sequence = sequence->get<std::uint64_t>();
  }
  if (const nlohmann::json* expires = member(*value, "expires")) {
    // JSON's reader keeps a number above the largest signed time as unsigned;
    // taken as signed it would wrap round to the distant past.
    if (!expires->is_number_integer() ||
        (expires->is_number_unsigned() && expires->get<std::uint64_t>() > std::uint64_t{INT64_MAX})) {
      return std::unexpected("its expiry is malformed");
    }
    result.expires = expires->get<std::int64_t>();
  }
  return result;
}

}  // namespace tolva::list
