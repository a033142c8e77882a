// Administrators' values, read as Setup reads them: the machine's before the
// user's, and Setup's own defaults for whatever is missing or unreadable.
// Under Wine these are the prefix's real HKLM and HKCU.
#include "os/policy.hpp"

#include <gtest/gtest.h>

#include "os/registry.hpp"
#include "os/shell.hpp"
#include "support/temp_folder.hpp"
#include "support/utf8_path.hpp"

namespace tolva::os {
namespace {

class PolicyTest : public ::testing::Test {
 protected:
  PolicyTest() { set_shell_standin_root(testing::utf8(temp_.path())); }
  // Runs after the test body, whose RegistryKey locals are closed by then. The results are dropped
  // because a test may have written to one hive or to none.
  ~PolicyTest() override {
    for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
      (void)delete_registry_tree(std::string(kPolicyKey), hive);
    }
  }

  // Creates the policy key in one hive and hands the open key to the test, which owns it. Until a
  // test asks for a hive's key here, that hive has nothing to say to read_policy().
  static RegistryKey policy_key(RegistryHive hive) {
    auto key = RegistryKey::create(std::string(kPolicyKey), hive);
    EXPECT_TRUE(key) << key.error().text();
    return std::move(*key);
  }

  // As a member it is built before the constructor's body, which needs its path, and removed only
  // after the destructor's body has run.
  tolva::testing::TempFolder temp_;
};

TEST_F(PolicyTest, NothingSetLeavesSetupsOwnWays) {
  const Policy policy = read_policy();
  EXPECT_TRUE(policy.machine_roots);
  EXPECT_TRUE(policy.dns_over_https);
  EXPECT_FALSE(policy.sets_proxy());
  EXPECT_EQ(policy.proxy_logon_hosts, "");
  EXPECT_EQ(policy.release_source, "");
  EXPECT_FALSE(policy.allow_expired_release);
  EXPECT_EQ(policy.updates, UpdatePolicy::Automatic);
}

// The app's updates: each number, the machine's before the user's.
TEST_F(PolicyTest, UpdatesAreOffAutomaticOrManual) {
  // Four numbers have names, but only three outcomes exist: kUpdatesAutomaticOnly reads as
  // Automatic. The 7 stands for a number outside the named ones, which falls back to Automatic
  // too.
  const std::vector<std::pair<std::uint32_t, UpdatePolicy>> cases = {
      {kUpdatesOff, UpdatePolicy::Off},
      {kUpdatesAutomatic, UpdatePolicy::Automatic},
      {kUpdatesManualOnly, UpdatePolicy::ManualOnly},
      {kUpdatesAutomaticOnly, UpdatePolicy::Automatic},
      {7, UpdatePolicy::Automatic},
  };
  // Only the user's key exists during the loop, so each number is decided by the user's hive
  // alone.
  RegistryKey user = policy_key(RegistryHive::CurrentUser);
  for (const auto& [value, expected] : cases) {
    ASSERT_TRUE(user.set_dword(std::string(kUpdateDefaultValue), value));
    EXPECT_EQ(read_policy().updates, expected) << value;
  }
  // Off for the user and manual for the machine both differ from the automatic default, so the
  // result shows which hive was read.
  ASSERT_TRUE(user.set_dword(std::string(kUpdateDefaultValue), kUpdatesOff));
  RegistryKey machine = policy_key(RegistryHive::LocalMachine);
  ASSERT_TRUE(machine.set_dword(std::string(kUpdateDefaultValue), kUpdatesManualOnly));
  EXPECT_EQ(read_policy().updates, UpdatePolicy::ManualOnly);
  // A text where a number belongs is no decision: the user's counts.
  ASSERT_TRUE(machine.set_string(std::string(kUpdateDefaultValue), "2"));
  // Off, not Automatic: the unreadable machine value passes the decision on to the user's hive
  // instead of ending the search at the default.
  EXPECT_EQ(read_policy().updates, UpdatePolicy::Off);
  EXPECT_EQ(update_policy_name(UpdatePolicy::Off), "off");
  EXPECT_EQ(update_policy_name(UpdatePolicy::ManualOnly), "manual");
  EXPECT_EQ(update_policy_name(UpdatePolicy::Automatic), "automatic");
}

// Two passes: the user's values alone, then the machine's on top of them. The switches are set
// against their defaults first and turned back by the machine, so each must change twice.
TEST_F(PolicyTest, EachValueIsReadAndTheMachinesWins) {
  RegistryKey user = policy_key(RegistryHive::CurrentUser);
  ASSERT_TRUE(user.set_string(std::string(kProxyServerValue), "user.proxy:3128"));
  ASSERT_TRUE(user.set_string(std::string(kProxyLogonHostsValue), "*.user.example"));
  ASSERT_TRUE(user.set_dword(std::string(kImportEnterpriseRootsValue), 0));
  // Written in capitals, yet it turns DNS over HTTPS off: the mode's case doesn't matter here.
  ASSERT_TRUE(user.set_string(std::string(kDnsOverHttpsModeValue), "OFF"));
  ASSERT_TRUE(user.set_string(std::string(kReleaseSourceValue), "\\\\files\\tolva"));
  ASSERT_TRUE(user.set_dword(std::string(kAllowExpiredReleaseValue), 1));
  Policy policy = read_policy();
  EXPECT_EQ(policy.release_source, "\\\\files\\tolva");
  EXPECT_TRUE(policy.allow_expired_release);
  EXPECT_EQ(policy.proxy_server, "user.proxy:3128");
  EXPECT_EQ(policy.proxy_logon_hosts, "*.user.example");
  EXPECT_FALSE(policy.machine_roots);
  EXPECT_FALSE(policy.dns_over_https);

  RegistryKey machine = policy_key(RegistryHive::LocalMachine);
  ASSERT_TRUE(machine.set_string(std::string(kProxyServerValue), "machine.proxy:8080"));
  ASSERT_TRUE(machine.set_string(std::string(kProxyBypassListValue), "<local>"));
  ASSERT_TRUE(machine.set_string(std::string(kProxyPacUrlValue), "http://wpad.corp.example/proxy.pac"));
  ASSERT_TRUE(machine.set_dword(std::string(kImportEnterpriseRootsValue), 1));
  ASSERT_TRUE(machine.set_string(std::string(kDnsOverHttpsModeValue), "automatic"));
  ASSERT_TRUE(machine.set_string(std::string(kReleaseSourceValue), "https://mirror.corp.example/tolva"));
  // A zero is a decision, not a missing value: it overrules the user's 1.
  ASSERT_TRUE(machine.set_dword(std::string(kAllowExpiredReleaseValue), 0));
  // The first result was a snapshot, so the values must be read again. Hives are merged value by
  // value: the logon hosts still come from the user although the machine's key exists.
  policy = read_policy();
  EXPECT_EQ(policy.release_source, "https://mirror.corp.example/tolva");
  EXPECT_FALSE(policy.allow_expired_release);
  EXPECT_EQ(policy.proxy_server, "machine.proxy:8080");
  EXPECT_EQ(policy.proxy_bypass, "<local>");
  EXPECT_EQ(policy.proxy_script_url, "http://wpad.corp.example/proxy.pac");
  EXPECT_EQ(policy.proxy_logon_hosts, "*.user.example");  // the machine sets none
  EXPECT_TRUE(policy.machine_roots);
  EXPECT_TRUE(policy.dns_over_https);
}

// A value of another type than Setup reads is no decision at all.
TEST_F(PolicyTest, AValueOfTheWrongTypeIsPassedOver) {
  // Both switches are on by default, and a zero of either type would look like "off". That they
  // stay on shows the values were skipped rather than converted.
  RegistryKey machine = policy_key(RegistryHive::LocalMachine);
  ASSERT_TRUE(machine.set_string(std::string(kImportEnterpriseRootsValue), "0"));
  ASSERT_TRUE(machine.set_dword(std::string(kDnsOverHttpsModeValue), 0));
  const Policy policy = read_policy();
  EXPECT_TRUE(policy.machine_roots);
  EXPECT_TRUE(policy.dns_over_https);
}

}  // namespace
}  // namespace tolva::os
