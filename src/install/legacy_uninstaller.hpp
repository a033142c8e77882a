// The older generation of Tolva, removed by its own uninstaller before an
// install.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "text/failure.hpp"

namespace tolva::install {

// "exit code: 2", or for codes with bit 31 set "exit code: 0xc0000005".
std::string exit_status_text(std::uint32_t code);

inline constexpr std::chrono::milliseconds kLegacyUninstallerLimit = std::chrono::minutes(10);
inline const std::string_view kLegacyUninstallerTooLong = text::english(text::Text::LegacyTooLong);

// Runs <folder>\Uninstall Tolva.exe /S _?=<folder> and waits for it, then
// deletes it; success at once when there is none. The wait ends after
// `limit`, or when cancel is set, leaving the folder as it is.
std::expected<void, text::Failure> run_legacy_uninstaller(const std::string& install_folder,
                                                          const std::atomic<bool>& cancel,
                                                          std::chrono::milliseconds limit = kLegacyUninstallerLimit);

}  // namespace tolva::install
