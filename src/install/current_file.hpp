// The current file: which build of an install folder runs.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "text/failure.hpp"

namespace tolva::install {

inline constexpr std::size_t kMaxCurrentFileBytes = 64;

// The build id in <folder>\current: 40 lower-case hex digits, one line ending
// ("\n" or "\r\n") allowed after them.
std::optional<std::string> read_current_build_id(const std::string& install_folder);

// Replaces the current file with the build id and a line feed.
std::expected<void, text::Failure> write_current(const std::string& install_folder, const std::string& build_id);

}  // namespace tolva::install
