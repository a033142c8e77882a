#include "ui/access/access_announcer.hpp"

#include <algorithm>
#include <cmath>

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

constexpr int kTenths = 10;

const AccessNode* same_element(const std::vector<AccessNode>& nodes, const AccessNode& node) {
  const auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [&](const AccessNode& n) { return n.id == node.id && n.role == node.role; });
  return found == nodes.end() ? nullptr : &*found;
}

bool same_structure(const std::vector<AccessNode>& a, const std::vector<AccessNode>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const AccessNode& x, const AccessNode& y) { return x.id == y.id && x.role == y.role; });
}

int tenth_of(const AccessNode& bar) {
  return std::clamp(static_cast<int>(std::floor(bar.range_value * kTenths + 1e-4f)), 0, kTenths);
}

}  // namespace

std::string progress_words(const AccessNode& bar) {
  return tr(Text::ProgressWords, {{"name", bar.name}, {"percent", std::to_string(std::lround(bar.range_value * 100.0f))}});
}

AccessChanges AccessAnnouncer::after_frame(const std::vector<AccessNode>& nodes) {
  AccessChanges changes;
  changes.structure = first_ || !same_structure(nodes, last_);

  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const AccessNode& node = nodes[i];
    const AccessNode* before = same_element(last_, node);
    if (before == nullptr) continue;
    if (node.name != before->name) changes.renamed.push_back(i);
    if (node.role == AccessRole::Edit && node.value != before->value) changes.edited.push_back(i);
    if (node.role == AccessRole::CheckBox && node.checked != before->checked) changes.toggled.push_back(i);
  }

  // A new screen reads out its heading and what it says below it: the
  // description, or the failure's message.
  const auto heading = std::find_if(nodes.begin(), nodes.end(),
                                    [](const AccessNode& node) { return node.role == AccessRole::Heading; });
  const std::string heading_words = heading == nodes.end() ? std::string() : heading->name;
  const bool new_screen = heading_words != heading_;
  heading_ = heading_words;
  if (new_screen && heading != nodes.end()) {
    changes.structure = true;
    for (std::size_t i = static_cast<std::size_t>(heading - nodes.begin()); i < nodes.size(); ++i) {
      if (nodes[i].role != AccessRole::Heading && nodes[i].role != AccessRole::Text) continue;
      if (!changes.announcement.empty()) changes.announcement += "\n";
      changes.announcement += nodes[i].name;
      changes.announced.push_back(i);
    }
  }

  // Progress is read at each tenth it reaches, not at every frame; the
  // screen's own announcement covers where it starts.
  const auto bar = std::find_if(nodes.begin(), nodes.end(),
                                [](const AccessNode& node) { return node.role == AccessRole::ProgressBar; });
  if (bar == nodes.end()) {
    tenth_ = -1;
  } else {
    const int tenth = tenth_of(*bar);
    if (tenth != tenth_) {
      const std::size_t index = static_cast<std::size_t>(bar - nodes.begin());
      changes.progressed.push_back(index);
      if (!new_screen && tenth_ >= 0) {
        changes.announcement = progress_words(*bar);
        changes.announced = {index};
      }
      tenth_ = tenth;
    }
  }

  // A status that came up by itself (still trying, waiting for the server)
  // is read once, when its words first show; the progress tenth can wait.
  std::string live_words;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].live) continue;
    live_words = nodes[i].name;
    if (live_words != live_ && std::find(changes.announced.begin(), changes.announced.end(), i) ==
                                   changes.announced.end()) {
      changes.announcement = nodes[i].name;
      changes.announced = {i};
    }
  }
  live_ = live_words;

  ImGuiID focus = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].focused) continue;
    focus = nodes[i].id;
    if (focus != focus_) changes.focus = i;
  }
  focus_ = focus;

  last_ = nodes;
  first_ = false;
  return changes;
}

}  // namespace tolva::ui
