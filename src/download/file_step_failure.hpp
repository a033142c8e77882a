// A file step that the system refused: "Couldn't <verb> <path>: <reason>",
// and a full disk's row when the system's error says the disk is full, which
// only its code tells.
#pragma once

#include <string>
#include <string_view>

#include "os/error.hpp"
#include "text/failure.hpp"

namespace tolva::download {

inline text::Failure file_step_failure(std::string_view verb, const std::string& path, const os::OsError& error) {
  return text::failure(os::is_no_room(error) ? text::Row::NoRoom : text::Row::Failed,
                       "Couldn't " + std::string(verb) + " " + path + ": " + error.text());
}

}  // namespace tolva::download
