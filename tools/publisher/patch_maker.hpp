// The publisher's side of patches: a zstd frame that makes a file out of an
// earlier version of it, which Setup applies against the copy an installed
// build holds.
#pragma once

#include <string>
#include <string_view>

namespace tolva::tools {

// The patch that makes `target` from `reference`: one zstd frame, made with
// the reference as its prefix and a window that reaches back over both.
std::string make_patch(std::string_view reference, std::string_view target);

}  // namespace tolva::tools
