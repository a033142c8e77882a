// Small helpers shared by the tests of the OS layer.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "os/path.hpp"
#include "os/process.hpp"
#include "support/utf8_path.hpp"

namespace tolva::testing {

// Windows command-line rules apply (and paths use backslashes).
inline constexpr bool kWindowsRules = os::kPathSeparator == '\\';

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls until the file exists; false after a generous cap, so that a child
// that never got going fails the test instead of hanging it.
inline bool await_file(const std::filesystem::path& path) {
  for (int i = 0; i < 12000; ++i) {
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// tests/os/child_program.cpp, built beside the running test program.
inline std::string child_program_path() {
  return utf8(from_utf8(os::own_executable_path().value()).parent_path() / TOLVA_CHILD_PROGRAM_NAME);
}

}  // namespace tolva::testing
