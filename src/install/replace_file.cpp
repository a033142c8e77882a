/*
 * Swaps a file's content through a temporary file beside it, retrying the remove, create and
 * rename steps while a lock stands in the way; the write and the flush get one try.
 */
#include "install/replace_file.hpp"

#include "download/file_step_failure.hpp"
#include "install/fault_point.hpp"
#include "install/layout.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/locked_retry.hpp"

namespace tolva::install {

std::expected<void, text::Failure> replace_small_file(const std::string& path, std::string_view content,
                                                      std::string_view written_point) {
  const std::string temporary = with_suffix(path, kTemporarySuffix);
  // Every failure names the file the caller asked for, even when the step was on the temporary
  // one.
  auto fail = [&](const os::OsError& error) { return std::unexpected(download::file_step_failure(text::Text::CouldntWrite, path, error)); };
  // As for the root executable: a new file, whatever was at the name before.
  if (auto removed = os::retry_while_locked([&] { return os::remove_path(temporary); }); !removed) {
    return fail(removed.error());
  }
  auto file = os::retry_while_locked([&] { return os::File::create_new(temporary); });
  if (!file) return fail(file.error());
  if (auto written = file->write_all_at(content, 0); !written) return fail(written.error());
  if (auto flushed = file->flush(); !flushed) return fail(flushed.error());
  // The handle must be gone before the rename, as Windows can refuse to rename an open file.
  file->close();
  fault_point(written_point);
  if (auto renamed = os::retry_while_locked([&] { return os::rename_path(temporary, path); }); !renamed) {
    return fail(renamed.error());
  }
  return {};
}

}  // namespace tolva::install
