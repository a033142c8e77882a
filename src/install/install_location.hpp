// Where Tolva is installed, and the checks made on a folder before it is touched.
#pragma once

#include <expected>
#include <string>

#include "text/failure.hpp"

namespace tolva::install {

inline const std::string_view kNotAFullPath = text::english(text::Text::NotAFullPath);
// Windows starts no program from a path beyond its classic limit unless the
// volume keeps short names for it.
inline const std::string_view kFolderTooDeep = text::english(text::Text::FolderTooDeep);

// A full path: on Windows with a drive or a network share and a root.
bool is_full_path(const std::string& folder);

// The per-user programs folder with "Tolva" appended; else the local
// application data folder's Programs\Tolva; the bare name "Tolva" (not a full
// path) when Windows can say neither.
inline constexpr std::string_view kLocalProgramsName = "Programs";
std::string default_install_folder();

// The folder a picked path stands for: the path itself when it is (or will
// be) Tolva's own folder, otherwise a "Tolva" folder inside it.
std::string choose_install_folder(const std::string& picked);

// The folder a link (a symbolic link, a junction) at the folder's own name
// leads to, when it leads to a folder; otherwise the folder as given. Every
// mode works on the resolved folder, so that an install made through such a
// link is repaired, uninstalled and cleaned up through it as well.
std::string resolve_folder_link(const std::string& folder);

// Two spellings of one folder: the same text (whatever the case, as
// Windows compares), or, for a folder that exists, the same identity: a link at its name
// or on the way, a short name, another drive letter for it. An entry or a
// shortcut written through one spelling is found through the other.
bool same_folder(const std::string& a, const std::string& b);

// A real folder (not a link) given as a full path, with a current file that
// names a build, or an app entry that begins with a build id.
bool holds_install(const std::string& folder);

// True only when the file is open in a way that forbids writing to it (a
// program started from it is running): at once when the system names a
// running program of the file among its holders, otherwise only when the
// hold lasts as long as a file step waits for one.
bool is_in_use(const std::string& file);

// Some file at any depth of the folder is open so that it can't be deleted
// now (a program running from it, a file the app reads). Windows refuses to
// rename a folder with such a file inside, but Wine doesn't, and a folder
// renamed aside whose files then can't be deleted would be neither whole nor
// gone: whatever is held stays where it is. Where the system lets every file
// go (Linux), the program of a build folder that runs counts as held.
bool anything_held_in(const std::string& folder);

// Tolva runs from one of the folder's builds (or, in a legacy install, from
// the folder's own Tolva.exe).
bool is_running_from(const std::string& folder);

// The refusal of a folder that other users of the PC may change.
std::string others_can_change_text(const std::string& folder);

// Creates the folder (the user's alone, as every missing parent) and proves it
// writable with a probe file; an existing folder that others may change, or
// one below a folder that others may change, is refused, and so is one so
// deep that Windows couldn't start the builds' programs in it.
std::expected<void, text::Failure> check_folder_writable(const std::string& folder);

}  // namespace tolva::install
