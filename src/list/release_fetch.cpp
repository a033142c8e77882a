#include "list/release_fetch.hpp"

#include <chrono>

#include "list/release_keys.hpp"
#include "list/release_signature.hpp"
#include "net/fetch_bytes.hpp"

namespace tolva::list {
namespace {

std::string could_not_reach(std::string_view base_url, const std::string& error) {
  return "Couldn't reach " + server_name(base_url) + ": " + error + ".";
}

// With keys built in, a document counts only with a signature by one of them,
// checked before a byte of it is read. Without keys, TLS alone vouches for it.
std::expected<void, std::string> check_signature(const net::HttpAgent& agent, std::string_view base_url,
                                                 const std::string& url, const std::string& message,
                                                 const std::atomic<bool>& cancel) {
  const std::span<const std::string> keys = release_public_keys();
  if (keys.empty()) return {};
  const std::string cannot_verify = server_name(base_url) + " sent a release Setup can't verify: ";
  const auto signature = net::fetch_bytes(agent, url + std::string(kSignatureSuffix), kSignatureFileLimit, cancel);
  if (!signature) return std::unexpected(cannot_verify + "its signature couldn't be fetched (" + signature.error() + ").");
  if (auto checked = check_release_signature(message, *signature, keys); !checked) {
    return std::unexpected(cannot_verify + checked.error() + ".");
  }
  return {};
}

}  // namespace

std::expected<LiveBuild, std::string> fetch_live_build(const net::HttpAgent& agent, std::string_view base_url,
                                                       const std::atomic<bool>& cancel) {
  const std::string url = release_pointer_url(base_url);
  const auto document = net::fetch_bytes(agent, url, kReleasePointerLimit, cancel);
  if (!document) return std::unexpected(could_not_reach(base_url, document.error()));
  if (auto signed_ = check_signature(agent, base_url, url, signed_pointer_message(*document), cancel); !signed_) {
    return std::unexpected(signed_.error());
  }
  auto live = read_release_pointer(*document);
  if (!live) return std::unexpected(server_name(base_url) + " has no Tolva to install: " + live.error() + ".");
  return live;
}

std::expected<void, std::string> check_live_build_fresh(std::string_view base_url, const LiveBuild& live,
                                                        SequenceFloor floor) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return check_release_freshness(live, server_name(base_url), now.count(), floor, !release_public_keys().empty());
}

std::expected<BuildFiles, std::string> fetch_build_files(const net::HttpAgent& agent, std::string_view base_url,
                                                         const LiveBuild& live, const std::atomic<bool>& cancel) {
  const std::string url = manifest_url(base_url, live.build);
  const auto document = net::fetch_bytes(agent, url, kManifestLimit, cancel);
  if (!document) return std::unexpected(could_not_reach(base_url, document.error()));
  if (auto signed_ = check_signature(agent, base_url, url, signed_manifest_message(live.build, *document), cancel);
      !signed_) {
    return std::unexpected(signed_.error());
  }
  auto files = read_build_manifest(*document, live.build);
  if (!files) return std::unexpected(server_name(base_url) + " sent a file list Setup can't use: " + files.error() + ".");
  return files;
}

}  // namespace tolva::list
