// What the install tests share: a release served by the test server, a fresh
// install folder, and a clean registration (the stand-ins natively, the Wine
// prefix's own registry and shell folders under Wine).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "install/install_run.hpp"
#include "install/registration.hpp"
#include "install/uninstall_run.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "publisher/publisher.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"
#include "ui/core/setup_state.hpp"

namespace tolva::testing {

// Linux's immutable attribute, which even root obeys, stands in for a file
// that Windows won't let go of.
inline void set_immutable(const std::filesystem::path& path, bool on) {
  ASSERT_EQ(std::system(("chattr " + std::string(on ? "+i" : "-i") + " '" + path.string() + "'").c_str()), 0);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::set_shell_standin_root((root.path() / "standin").string());
    server.reset();
    forget_registration();
  }
  void TearDown() override { forget_registration(); }

  // Leaves no shortcut or entry of an earlier test behind.
  static void forget_registration() {
    (void)os::delete_registry_tree(std::string(install::kUninstallKey));
    (void)os::delete_registry_tree(std::string(install::kProtocolKey));
    if (auto run = os::RegistryKey::open(std::string(install::kRunKey), true)) {
      (void)run->delete_value(std::string(install::kRunValue));
    }
    for (const auto folder : {os::KnownFolder::Programs, os::KnownFolder::Desktop}) {
      if (const auto location = os::known_folder(folder)) {
        (void)os::remove_path(os::join_path(*location, install::kShortcutName));
      }
    }
  }

  // Publishes a build made of these files (path, content) as the live one,
  // and gives what was published to `published` when asked. It asserts, so
  // it returns nothing: callers stop on its failure through
  // ASSERT_NO_FATAL_FAILURE rather than go on with a release that isn't there.
  void publish(const std::vector<std::pair<std::string, std::string>>& files, const std::string& version = "1.0.0",
               tools::Published* published = nullptr) {
    TempFolder build;
    for (const auto& [path, content] : files) write_file(build.path() / path, content);
    const auto result = tools::publish_release({build.path(), server.served_folder(), version});
    ASSERT_TRUE(result) << result.error();
    if (published != nullptr) *published = *result;
  }

  std::expected<void, text::Failure> install(bool desktop = true) {
    return install::run_install(install::InstallJob{folder(), server.base_url(), desktop, state});
  }

  std::string folder() const { return (root.path() / "Programs" / "Tolva").string(); }
  std::filesystem::path folder_path() const { return root.path() / "Programs" / "Tolva"; }

  static std::string shortcut_in(os::KnownFolder known) {
    return os::join_path(os::known_folder(known).value(), install::kShortcutName);
  }

  const TestServer& server = TestServer::get();
  TempFolder root;
  std::shared_ptr<ui::SetupState> state = std::make_shared<ui::SetupState>();
};

}  // namespace tolva::testing
