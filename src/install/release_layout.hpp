// A checked copy of the live release in a folder, in the server's layout, for
// an administrator who installs machines without a network (--layout): the
// release is fetched and proved as an install proves it, then written.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "install/run_context.hpp"
#include "list/release_keys.hpp"
#include "list/release_pointer.hpp"
#include "text/failure.hpp"

namespace tolva::install {

struct LayoutJob {
  std::string folder;  // a full path; made if missing
  std::string base_url;
  std::shared_ptr<RunContext> context;
  std::span<const std::string> release_keys = list::release_public_keys();
};

// The live build copied, or the first failure's text. The pieces go first,
// each once its SHA-256 and size are proved, then the manifest, then the
// pointer, each signature before its document: a folder that held an earlier
// copy stays a whole release at every moment.
std::expected<list::LiveBuild, text::Failure> run_layout(const LayoutJob& job);

}  // namespace tolva::install
