// The log a run writes when asked to (--log FILE): plain UTF-8 lines, each
// with its time, of the steps, the versions, the folder and the outcome in
// the window's words. Nothing secret goes in: the proxy variables' passwords
// are struck from every line, and nothing signed or secret is ever handed
// to it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.hpp"

namespace tolva::ui {

inline constexpr std::string_view kStruckOut = "[hidden]";

class RunLog {
 public:
  // Creates or replaces the file; the error text reads "Couldn't write the
  // log <path>: <error>".
  static std::expected<std::shared_ptr<RunLog>, std::string> open(const std::string& path);

  // One line, with the time in UTC before it; from any thread. A line the
  // disk refuses is lost, never the run.
  void line(std::string_view text);

 private:
  RunLog(os::File file, std::vector<std::string> secrets) : file_(std::move(file)), secrets_(std::move(secrets)) {}

  std::mutex mutex_;
  os::File file_;
  std::uint64_t written_ = 0;
  std::vector<std::string> secrets_;
};

// What must never be written: the user name and password of every proxy
// variable that carries one, as given and percent-decoded, longest first.
std::vector<std::string> proxy_secrets();

// The text with every secret replaced by kStruckOut.
std::string strike_out(std::string text, std::span<const std::string> secrets);

}  // namespace tolva::ui
