// What an uninstall takes from Windows, kept so that the clean-up can put it
// back, and carried to the clean-up copy on its command line.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "install/registration.hpp"

namespace tolva::install {

// What an uninstall takes from Windows for one install folder, kept so that
// it can be put back when the removal of the files gives up: an install left
// whole must stay one the user can find and uninstall again.
struct RegistrationRecord {
  bool entry = false;  // the Apps & features entry was this folder's
  std::string version;
  list::SequenceFloors floors;
  std::uint32_t size_kib = 0;
  std::uint32_t language_id = 0;  // 0: the entry had none
  bool start_menu_shortcut = false;  // the shortcuts that pointed at this install
  bool desktop_shortcut = false;
  bool operator==(const RegistrationRecord&) const = default;
};

// What is registered for this folder now.
RegistrationRecord read_registration(const std::string& install_folder);

// One line of text for a command line, and back; nullopt for a text that
// isn't one.
std::string encode_registration(const RegistrationRecord& record);
std::optional<RegistrationRecord> decode_registration(std::string_view text);

// Writes the shortcuts and the entry of the record again, as the install
// made them.
std::expected<void, std::string> put_registration_back(const std::string& install_folder,
                                                       const RegistrationRecord& record);

}  // namespace tolva::install
