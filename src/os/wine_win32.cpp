/*
 * Detects Wine by looking up a function in the ntdll already loaded into the process.
 */
#include "os/wine.hpp"

#include <windows.h>

namespace tolva::os {

std::optional<std::string> wine_version() {
  // Wine's ntdll exports this; Windows' does not.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  using VersionFunction = const char*(__cdecl*)();
  const auto version = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  if (version == nullptr) return std::nullopt;
  const char* text = version();
  // A null text still gives a string, since nullopt would mean Windows itself.
  return std::string(text != nullptr ? text : "");
}

}  // namespace tolva::os
