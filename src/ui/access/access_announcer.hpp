// What assistive technology is told after a frame: the changes since the
// frame before, worked out once from the accessibility model so that every
// platform interface (UI Automation, Active Accessibility) raises the same
// events for the same change. Indices are places in accessible_nodes().
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/access/access_model.hpp"

namespace tolva::ui {

struct AccessChanges {
  bool structure = false;                   // controls came or went (another screen)
  std::optional<std::size_t> focus;         // the control keyboard focus just moved to
  std::vector<std::size_t> renamed;         // texts whose words changed in place
  std::vector<std::size_t> edited;          // the field's text changed
  std::vector<std::size_t> toggled;         // the checkbox flipped
  std::vector<std::size_t> progressed;      // the progress bar reached another tenth
  // Read out now, unasked: a new screen's heading and message, or the
  // progress at each tenth. Empty when there is nothing to say.
  std::string announcement;
  std::vector<std::size_t> announced;       // the elements whose words those are
};

class AccessAnnouncer {
 public:
  AccessChanges after_frame(const std::vector<AccessNode>& nodes);

 private:
  std::vector<AccessNode> last_;
  bool first_ = true;
  std::string heading_;
  int tenth_ = -1;
  std::string live_;  // the live status's words last read out
  ImGuiID focus_ = 0;
};

// "Download progress 40%": the progress as it is read out.
std::string progress_words(const AccessNode& bar);

}  // namespace tolva::ui
