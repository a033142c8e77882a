// The current user's registry (HKEY_CURRENT_USER), and the machine's
// (HKEY_LOCAL_MACHINE) where administrators set policies. On Linux a
// folder-backed stand-in under shell_standin_root() serves the same calls.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "os/error.hpp"

namespace tolva::os {

enum class RegistryHive : std::uint8_t { CurrentUser, LocalMachine };

class RegistryKey {
 public:
  // Opens the key, creating it and missing parents, with read and write
  // access (0x2001F).
  static std::expected<RegistryKey, OsError> create(const std::string& subkey,
                                                    RegistryHive hive = RegistryHive::CurrentUser);
  // Opens an existing key, for reading or for reading and writing (0x2001F).
  static std::expected<RegistryKey, OsError> open(const std::string& subkey, bool writable,
                                                  RegistryHive hive = RegistryHive::CurrentUser);

  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // REG_SZ, stored as UTF-16 with its terminating zero counted in the size.
  std::expected<void, OsError> set_string(const std::string& name, const std::string& value);
  std::expected<void, OsError> set_dword(const std::string& name, std::uint32_t value);
  std::expected<void, OsError> set_qword(const std::string& name, std::uint64_t value);
  std::expected<void, OsError> set_binary(const std::string& name, std::string_view bytes);
  // A REG_SZ or REG_EXPAND_SZ value; the empty name reads the default value.
  std::expected<std::string, OsError> get_string(const std::string& name) const;
  std::expected<std::uint32_t, OsError> get_dword(const std::string& name) const;
  std::expected<std::uint64_t, OsError> get_qword(const std::string& name) const;
  std::expected<std::string, OsError> get_binary(const std::string& name) const;
  std::expected<void, OsError> delete_value(const std::string& name);

 private:
  RegistryKey() = default;
  void close();
#ifdef _WIN32
  void* key_ = nullptr;
#else
  std::string folder_;
#endif
};

// Deletes the key with all its subkeys and values (RegDeleteTreeW).
std::expected<void, OsError> delete_registry_tree(const std::string& subkey,
                                                  RegistryHive hive = RegistryHive::CurrentUser);

// The system's message for a registry failure, as the user reads it: the
// Win32 error as an HRESULT of the Win32 facility, message only, no code.
std::string registry_message(const OsError& error);

}  // namespace tolva::os
