// Writing a small file of the install folder whole or not at all, so that a
// power cut leaves the old content or the new, never a part.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "text/failure.hpp"

namespace tolva::install {

// Replaces a small file of the install folder whole: a new temporary file
// beside it, flushed, renamed over it; the test builds' fault point
// `written_point` comes between the flush and the rename.
std::expected<void, text::Failure> replace_small_file(const std::string& path, std::string_view content,
                                                      std::string_view written_point);

}  // namespace tolva::install
