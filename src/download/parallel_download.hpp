// Downloading a whole build into its staging folder, as many pieces at once as
// the server takes and a few more, reading each file back on eight threads to
// check it as soon as its last piece is written.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "download/patched_files.hpp"
#include "download/progress.hpp"
#include "list/build_manifest.hpp"
#include "net/http_agent.hpp"

namespace tolva::download {

// What a run that stopped at the cancel flag ends with.
inline const std::string_view kCancelledText = text::english(text::Text::Cancelled);
text::Failure cancelled_failure();
// Download workers beyond the server's requests at once (HTTP agent).
inline constexpr int kUnpackingWorkers = 4;
inline constexpr int kCheckWorkers = 8;
inline constexpr int kPreparingWorkers = 4;
// A file is read back in blocks of up to a piece's size, as large as the
// file but not smaller than a page or two.
inline constexpr std::size_t kCheckBlockBytes = 262144;
inline constexpr std::size_t kSmallestCheckBlock = 8192;

// Success, or one message for the window. Files already created stay behind
// on failure; the caller removes the staging folder. What the staging folder
// already holds at the build's paths, and the files at the same paths in
// installed_builds (folders of builds, best first), are used for every piece
// whose SHA-256 they prove before that piece is fetched, and a file whose
// earlier version they hold is made from its patch where it has one. What
// the log should know (a patch that went unused) goes to note.
std::expected<void, text::Failure> download_build(const net::HttpAgent& agent, std::string_view base_url,
                                                 const list::BuildFiles& files, const std::string& staging_folder,
                                                 ProgressCounters& progress,
                                                 const std::atomic<bool>& cancel,
                                                 const std::vector<std::string>& installed_builds = {},
                                                 const DownloadNote& note = {});

}  // namespace tolva::download
