// A file step that the system refused, told by the step's key ("Couldn't
// create {path}: {reason}") with the system's own reason, and a full disk's
// row when the system's error says the disk is full, which only its code
// tells.
#pragma once

#include <string>
#include <string_view>

#include "os/error.hpp"
#include "text/failure.hpp"

namespace tolva::download {

inline text::Failure file_step_failure(text::Text step, const std::string& path, const os::OsError& error) {
  return text::failure(os::is_no_room(error) ? text::Row::NoRoom : text::Row::Failed, step,
                       {text::arg("path", path), text::arg("reason", error.text())});
}

// A step on something that has no path of its own to show.
inline text::Failure file_step_failure(text::Text step, const os::OsError& error) {
  return file_step_failure(step, std::string(), error);
}

}  // namespace tolva::download
