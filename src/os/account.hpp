// The account Setup runs as, against the one signed in to its desktop.
#pragma once

#include <optional>
#include <string>

namespace tolva::os {

struct OtherAccount {
  std::string running_as;  // the account this process runs as
  std::string signed_in;   // the one signed in to the desktop session
};

// Set when this process runs as another account than the desktop's: started
// with "Run as administrator" and another administrator's password, or with
// "Run as different user". Every per-user folder and registry key would then
// be that other account's. nullopt when the two agree, or when either can't
// be told (a session nobody is signed in to, say): an elevated token alone
// says nothing, since Windows without UAC and Wine run everything elevated.
std::optional<OtherAccount> other_account_than_desktop();

// Whether this process runs as the local system account, as a deployment
// tool's "system context" starts programs: that account's profile is no
// person's, and nothing per user installed there would reach anyone.
bool running_as_system_account();

}  // namespace tolva::os
