// Elsewhere a process runs as the user who started it, and there is no
// desktop session to compare with.
#include "os/account.hpp"

namespace tolva::os {

std::optional<OtherAccount> other_account_than_desktop() { return std::nullopt; }

}  // namespace tolva::os
