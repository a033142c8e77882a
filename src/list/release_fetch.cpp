#include "list/release_fetch.hpp"

#include "net/fetch_bytes.hpp"

namespace tolva::list {
namespace {

std::string could_not_reach(std::string_view base_url, const std::string& error) {
  return "Couldn't reach " + server_name(base_url) + ": " + error + ".";
}

}  // namespace

std::expected<LiveBuild, std::string> fetch_live_build(const net::HttpAgent& agent, std::string_view base_url,
                                                       const std::atomic<bool>& cancel) {
  const auto document = net::fetch_bytes(agent, release_pointer_url(base_url), kReleasePointerLimit, cancel);
  if (!document) return std::unexpected(could_not_reach(base_url, document.error()));
  auto live = read_release_pointer(*document);
  if (!live) return std::unexpected(server_name(base_url) + " has no Tolva to install: " + live.error() + ".");
  return live;
}

std::expected<BuildFiles, std::string> fetch_build_files(const net::HttpAgent& agent, std::string_view base_url,
                                                         const LiveBuild& live, const std::atomic<bool>& cancel) {
  const auto document = net::fetch_bytes(agent, manifest_url(base_url, live.build), kManifestLimit, cancel);
  if (!document) return std::unexpected(could_not_reach(base_url, document.error()));
  auto files = read_build_manifest(*document, live.build);
  if (!files) return std::unexpected(server_name(base_url) + " sent a file list Setup can't use: " + files.error() + ".");
  return files;
}

}  // namespace tolva::list
