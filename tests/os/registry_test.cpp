#include "os/registry.hpp"

#include <gtest/gtest.h>

#include <random>

#include "os/filesystem.hpp"
#include "os/shell.hpp"
#include "os_test_support.hpp"
#include "support/temp_folder.hpp"

namespace tolva::os {
namespace {

// Each test works in a key of its own under HKEY_CURRENT_USER (on Linux, in
// the stand-in under its own folder) and deletes it afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    // Has to come before the first registry call of the test, so that on Linux the keys land in
    // the temp folder.
    set_shell_standin_root(testing::utf8(temp_.path()));
    std::random_device random;
    // The random number and the process id together keep test runs at the same time, or leftovers
    // of a run that was cut short, out of each other's keys.
    subkey_ = "Software\\TolvaSetupTests\\" + std::to_string(random()) + "-" + std::to_string(current_process_id());
  }
  ~RegistryTest() override { (void)delete_registry_tree(subkey_); }

  tolva::testing::TempFolder temp_;
  std::string subkey_;
};

TEST_F(RegistryTest, ValuesComeBackAsWritten) {
  // Neither subkey_ nor "Uninstall" exists yet, so create has to make the parents as well.
  auto key = RegistryKey::create(subkey_ + "\\Uninstall\\Tolva");
  ASSERT_TRUE(key) << key.error().text();
  // The entry with an empty name is the key's default value, which must not be confused with the
  // one called "Empty". The last entry has a name full of separator and escape characters, and its
  // value ends in a character that takes two UTF-16 units.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"DisplayName", "Tolva"},
      {"InstallLocation", "C:\\Users\\Some One\\AppData\\Local\\Programs\\Tolva"},
      {"UninstallString", "\"C:\\Some Folder\\Tolva.exe\" --uninstall"},
      {"Empty", ""},
      {"", "the default value"},
      {"na/me%@default", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8f\xa0"},
  };
  const std::vector<std::pair<std::string, std::uint32_t>> numbers = {
      {"NoModify", 1}, {"EstimatedSize", 12288}, {"Largest", 0xFFFFFFFFu}, {"Zero", 0}};
  for (const auto& [name, value] : strings) ASSERT_TRUE(key->set_string(name, value)) << name;
  for (const auto& [name, value] : numbers) ASSERT_TRUE(key->set_dword(name, value)) << name;

  // Read through a key opened afresh, read-only, so nothing comes from the writer.
  auto reader = RegistryKey::open(subkey_ + "\\Uninstall\\Tolva", false);
  ASSERT_TRUE(reader) << reader.error().text();
  for (const auto& [name, value] : strings) {
    const auto got = reader->get_string(name);
    ASSERT_TRUE(got) << name << ": " << got.error().text();
    EXPECT_EQ(*got, value) << name;
  }
  for (const auto& [name, value] : numbers) {
    const auto got = reader->get_dword(name);
    ASSERT_TRUE(got) << name << ": " << got.error().text();
    EXPECT_EQ(*got, value) << name;
  }
  // A value of the other type is no answer.
  EXPECT_FALSE(reader->get_dword("DisplayName"));
  EXPECT_FALSE(reader->get_string("NoModify"));

  // Writing again replaces.
  ASSERT_TRUE(key->set_string("DisplayName", "Tolva 2"));
  // The reader was opened before this second write, so it must look the value up again and not
  // answer from what it read earlier.
  EXPECT_EQ(reader->get_string("DisplayName"), "Tolva 2");
}

TEST_F(RegistryTest, DeleteValueAndMissingValues) {
  auto key = RegistryKey::create(subkey_);
  ASSERT_TRUE(key) << key.error().text();
  ASSERT_TRUE(key->set_string("io.tolva.desktop", "\"C:\\Tolva\\Tolva.exe\" --hidden"));
  ASSERT_TRUE(key->set_string("other", "stays"));

  auto writable = RegistryKey::open(subkey_, true);
  ASSERT_TRUE(writable) << writable.error().text();
  // Deleted through a second key while the first stays open; the checks below read through the
  // first, so both must work on the same stored values.
  ASSERT_TRUE(writable->delete_value("io.tolva.desktop"));

  const auto gone = key->get_string("io.tolva.desktop");
  ASSERT_FALSE(gone);
  EXPECT_EQ(error_kind(gone.error()), ErrorKind::NotFound) << gone.error().text();
  EXPECT_EQ(key->get_string("other"), "stays");

  // Deleting what is already gone is an error of its own kind, not a silent success, so a caller
  // that doesn't mind has to accept NotFound.
  const auto again = writable->delete_value("io.tolva.desktop");
  ASSERT_FALSE(again);
  EXPECT_EQ(error_kind(again.error()), ErrorKind::NotFound) << again.error().text();
  const auto no_number = key->get_dword("never written");
  ASSERT_FALSE(no_number);
  EXPECT_EQ(error_kind(no_number.error()), ErrorKind::NotFound) << no_number.error().text();
}

TEST_F(RegistryTest, DeleteTreeRemovesSubkeysAndValues) {
  {
    auto command = RegistryKey::create(subkey_ + "\\Classes\\tolva\\shell\\open\\command");
    ASSERT_TRUE(command) << command.error().text();
    ASSERT_TRUE(command->set_string("", "\"C:\\Tolva\\app\\Tolva.exe\" \"%1\""));
    // This key already exists as a parent of the command key above, so create meets an existing
    // key here and must leave its subkeys alone.
    auto protocol = RegistryKey::create(subkey_ + "\\Classes\\tolva");
    ASSERT_TRUE(protocol) << protocol.error().text();
    ASSERT_TRUE(protocol->set_string("URL Protocol", ""));
    // A sibling of the deleted key: it shows that the deletion stops at the named tree and spares
    // the rest of "Classes".
    auto kept = RegistryKey::create(subkey_ + "\\Classes\\kept");
    ASSERT_TRUE(kept) << kept.error().text();
    ASSERT_TRUE(kept->set_dword("x", 1));
  }  // closed before the tree is deleted, which an open key could hold up

  const auto deleted = delete_registry_tree(subkey_ + "\\Classes\\tolva");
  ASSERT_TRUE(deleted) << deleted.error().text();
  // The deepest key is checked along with the top one, so subkeys left behind would be noticed.
  for (const std::string& gone : {subkey_ + "\\Classes\\tolva", subkey_ + "\\Classes\\tolva\\shell\\open\\command"}) {
    const auto opened = RegistryKey::open(gone, false);
    ASSERT_FALSE(opened) << gone;
    EXPECT_EQ(error_kind(opened.error()), ErrorKind::NotFound) << opened.error().text();
  }
  const auto kept = RegistryKey::open(subkey_ + "\\Classes\\kept", false);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->get_dword("x"), 1u);

  const auto again = delete_registry_tree(subkey_ + "\\Classes\\tolva");
  ASSERT_FALSE(again);
  EXPECT_EQ(error_kind(again.error()), ErrorKind::NotFound) << again.error().text();
}

// The user reads the system's message alone, never the number.
TEST_F(RegistryTest, MessageOfAFailureHasNoCode) {
  const auto opened = RegistryKey::open(subkey_ + "\\missing", false);
  ASSERT_FALSE(opened);
  const std::string message = registry_message(opened.error());
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find("os error"), std::string::npos) << message;
  // Looks for the digits of the code anywhere in the text: with a code of 2, the message may not
  // contain a "2" at all.
  EXPECT_EQ(message.find(std::to_string(opened.error().code)), std::string::npos) << message;
}

}  // namespace
}  // namespace tolva::os
