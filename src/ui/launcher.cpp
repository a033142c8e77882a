#include "ui/launcher.hpp"

#include "install/layout.hpp"
#include "list/hex.hpp"
#include "os/file.hpp"
#include "os/process.hpp"

namespace tolva::ui {

std::optional<std::string> read_current_build_id(const std::string& install_folder) {
  auto file = os::File::open_for_reading(os::join_path(install_folder, install::kCurrentFile));
  if (!file) return std::nullopt;
  std::string bytes(kMaxCurrentFileBytes, '\0');
  std::size_t length = 0;
  while (length < bytes.size()) {
    const auto got = file->read(std::span<char>(bytes.data() + length, bytes.size() - length));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    length += *got;
  }
  bytes.resize(length);
  if (bytes.ends_with('\n')) {
    bytes.pop_back();
    if (bytes.ends_with('\r')) bytes.pop_back();
  }
  if (!list::is_build_id(bytes)) return std::nullopt;
  return bytes;
}

bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments) {
  const auto build = read_current_build_id(install_folder);
  if (!build) return false;
  const std::string folder = install::build_folder(install_folder, *build);
  const os::ChildProgram child{.program = os::join_path(folder, install::kRootExecutable),
                               .arguments = {arguments.begin(), arguments.end()},
                               .working_folder = folder};
  return os::start_process(child).has_value();
}

}  // namespace tolva::ui
