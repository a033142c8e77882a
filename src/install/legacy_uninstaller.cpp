/*
 * Clears an older kind of install out of the folder by running the uninstaller it left there and
 * waiting for it to end. A folder without that file succeeds at once. run_install calls this under
 * the folder lock, before it fetches anything, and gives up on a failure.
 */
#include "install/legacy_uninstaller.hpp"

#include <cstdio>

#include "download/file_step_failure.hpp"
#include "download/parallel_download.hpp"
#include "install/layout.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"
#include "os/text.hpp"

namespace tolva::install {

namespace {

// Codes with bit 31 set are the system's status values, read in hexadecimal.
std::string exit_code_figure(std::uint32_t code) {
  if (code & 0x80000000u) {
    // Holds "0x", eight digits and the terminating null: 3221225477 becomes "0xc0000005".
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(code));
    return hex;
  }
  return std::to_string(code);
}

}  // namespace

std::string exit_status_text(std::uint32_t code) { return "exit code: " + exit_code_figure(code); }

std::expected<void, text::Failure> run_legacy_uninstaller(const std::string& install_folder,
                                                          const std::atomic<bool>& cancel,
                                                          std::chrono::milliseconds limit) {
  using text::Row;
  const std::string uninstaller = os::join_path(install_folder, kLegacyUninstaller);
  if (os::path_kind(uninstaller) != os::PathKind::File) return {};
  // The old uninstaller reads the folder from the rest of its command line,
  // spaces and all: it must not be quoted.
  os::ChildProgram child{.program = uninstaller,
                         .arguments = {u"/S"},
                         .verbatim_tail = u"_?=" + os::utf8_to_utf16(install_folder).value_or(u"")};
  const auto ended = os::run_process_until(child, limit, cancel);
  if (!ended) {
    return std::unexpected(text::failure(Row::Failed, text::Text::CouldntRunLegacy, {text::arg("reason", ended.error().text())}));
  }
  // An empty result doesn't tell a cancel from a timeout, so the flag decides; a cancel set as the
  // limit runs out is reported as a cancel.
  if (!*ended) {
    if (cancel.load()) return std::unexpected(download::cancelled_failure());
    return std::unexpected(text::failure(Row::Failed, text::Text::LegacyTooLong));
  }
  const std::uint32_t* code = &**ended;
  // Returning here keeps the uninstaller in place, so the next run tries it again.
  if (*code != 0) {
    return std::unexpected(
        text::failure(Row::Failed, text::Text::LegacyFailed, {text::arg("code", exit_code_figure(*code))}));
  }
  // Started with _?=, an NSIS uninstaller runs in place and can't delete itself. Left behind, it
  // would be run again by the next install.
  if (auto removed = os::remove_file(uninstaller);
      !removed && os::error_kind(removed.error()) != os::ErrorKind::NotFound) {
    return std::unexpected(download::file_step_failure(text::Text::CouldntRemoveLegacy, removed.error()));
  }
  return {};
}

}  // namespace tolva::install
