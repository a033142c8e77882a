// The Windows shell: known folders and shell links (shortcuts), through COM.
// On Linux a folder-backed stand-in under shell_standin_root() serves the same
// calls so that installs run end to end natively.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "os/error.hpp"

namespace tolva::os {

// CoInitializeEx as a single-threaded apartment; the result is ignored and COM
// is never uninitialised.
void initialize_com();

enum class KnownFolder : std::uint8_t { UserProgramFiles, Programs, Desktop, LocalAppData };

// The folder's path. Windows answers only for a folder that exists: with
// `create`, one that is missing is made first (KF_FLAG_CREATE), with the
// access the system gives that folder.
std::expected<std::string, OsError> known_folder(KnownFolder folder, bool create = false);

struct Shortcut {
  std::string target;
  std::string working_folder;
  std::string icon_path;
  int icon_index = 0;
  std::string description;
  std::string app_user_model_id;  // PKEY_AppUserModel_ID
};

// Saves a shell link (IShellLinkW, IPropertyStore, IPersistFile::Save),
// overwriting an existing file. The error carries the HRESULT as its code and
// the system's message for it.
std::expected<void, OsError> save_shortcut(const std::string& path, const Shortcut& shortcut);

// Loads a shell link read-only (IPersistFile::Load with STGM_READ) and reads
// back its properties; the target through IShellLinkW::GetPath. An
// AppUserModel id that can't be read (no property store, or Wine's stub that
// answers E_NOTIMPL) comes back empty instead of failing the load.
std::expected<Shortcut, OsError> load_shortcut(const std::string& path);

// Linux only: the folder under which the stand-ins keep the registry, the
// known folders and the shortcuts ($TOLVA_STANDIN_ROOT, else
// /tmp/tolva-standin). Tests point it at a folder of their own. On Windows
// setting it does nothing and it reads empty.
void set_shell_standin_root(const std::string& folder);
std::string shell_standin_root();

}  // namespace tolva::os
