// Putting a build into place: stage it beside the others, rename it into
// place whole, switch the current file, retire the rest.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "list/build_manifest.hpp"

#include "text/failure.hpp"

namespace tolva::install {

// Creates app\<build>.partial, or keeps the one an interrupted run of this
// build left so that its pieces need not be fetched again, cleared of
// whatever can't belong to the build; returns its path.
std::expected<std::string, text::Failure> prepare_staging(const std::string& install_folder, const std::string& build_id,
                                                        const list::BuildFiles& files);

// The folders of the builds installed in app, whose files may hold pieces of
// the build being installed, best first: that build itself (a repair), the
// current one, then the others.
std::vector<std::string> installed_builds(const std::string& install_folder, const std::string& build_id);

// After the download: replaces the build folder with the staging folder. On
// any failure (the download's included) the staging folder is deleted.
std::expected<void, text::Failure> swap_into_place(const std::expected<void, text::Failure>& download,
                                                 const std::string& staging_folder, const std::string& build_folder);

// Every file of the build still in the build folder at its length, just
// before the build becomes current: a scanner may have taken one away after
// it was checked. The download's words when one is missing.
std::expected<void, text::Failure> check_build_in_place(const std::string& build_folder, const list::BuildFiles& files);

// A swap killed between its two renames leaves the current build aside as
// "<build>.trash" and nothing in its place: renames it back, so that the app
// starts again without a download. The caller holds the folder's lock.
// True when the current build's folder is there (now or already).
bool restore_current_build(const std::string& install_folder);

// Renames every other entry of app to "<name>.trash" and deletes it; an entry
// that can't be renamed (a build still running) stays. Never fails.
void retire_old_builds(const std::string& app_folder, const std::string& keep_build_id);

}  // namespace tolva::install
