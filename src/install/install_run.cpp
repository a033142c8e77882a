#include "install/install_run.hpp"

#include "download/parallel_download.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/legacy_uninstaller.hpp"
#include "install/registration.hpp"
#include "install/staging.hpp"
#include "list/release_fetch.hpp"

namespace tolva::install {

std::expected<void, std::string> run_install(const InstallJob& job) {
  const std::string& folder = job.install_folder;
  ui::SetupState& state = *job.state;

  if (!is_full_path(folder)) return std::unexpected(std::string(kNotAFullPath));
  if (auto writable = check_folder_writable(folder); !writable) return writable;
  if (is_running_from(folder)) return std::unexpected(std::string(kRunningFromFolder));
  if (auto legacy = run_legacy_uninstaller(folder); !legacy) return legacy;

  // One agent, with its connections and name cache, for the whole run.
  const std::shared_ptr<net::HttpAgent> agent = net::new_http_agent(job.base_url);
  const auto live = list::fetch_live_build(*agent, job.base_url, state.cancel);
  if (!live) return std::unexpected(live.error());
  state.publish_live_build(*live);
  const auto files = list::fetch_build_files(*agent, job.base_url, *live, state.cancel);
  if (!files) return std::unexpected(files.error());

  const auto staging = prepare_staging(folder, live->build);
  if (!staging) return std::unexpected(staging.error());
  const auto downloaded = download::download_build(*agent, job.base_url, files->files, *staging, state.progress,
                                                   state.cancel);
  if (auto swapped = swap_into_place(downloaded, *staging, build_folder(folder, live->build)); !swapped) {
    return swapped;
  }
  if (auto root = install_root_executable(folder); !root) return root;
  if (auto current = write_current(folder, live->build); !current) return current;
  const std::uint32_t size_kib = estimated_size_kib(folder, files->total_size);
  if (auto registered = register_with_windows(folder, live->version, size_kib, job.desktop_shortcut); !registered) {
    return registered;
  }
  retire_old_builds(app_folder(folder), live->build);
  return {};
}

}  // namespace tolva::install
