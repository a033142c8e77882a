// Elsewhere a process runs as the user who started it, and there is no
// desktop session to compare with.
#include "os/account.hpp"
#include "os/environment.hpp"

namespace tolva::os {

std::optional<OtherAccount> other_account_than_desktop() { return std::nullopt; }

bool running_as_system_account() {
#ifdef TOLVA_TEST_SEAMS
  // A test runs Setup as if it were Windows' system account.
  return environment_variable("TOLVA_TEST_OWN_ACCOUNT") == "S-1-5-18";
#else
  return false;
#endif
}

}  // namespace tolva::os
