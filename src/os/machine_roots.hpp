// Root certificates that an administrator or a security program added to
// this machine, which company networks and security programs that inspect
// TLS sign with: Windows' local-machine, group-policy and enterprise Root
// stores. Never the roots Windows itself brings in its program store
// (AuthRoot), and never the user's own store.
#pragma once

#include <string>
#include <vector>

namespace tolva::os {

// Each certificate's DER bytes; none when the stores can't be read, and
// none on Linux, which has no such stores.
std::vector<std::string> machine_added_roots();

}  // namespace tolva::os
