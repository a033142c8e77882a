#include "ui/access/access_model.hpp"

#include <algorithm>

#include "ui/access/reading_order.hpp"

namespace tolva::ui {
namespace {

struct AccessState {
  std::vector<AccessNode> building;
  std::vector<AccessNode> served;
  std::uint64_t version = 0;
  std::vector<AccessRequest> requests;
};

AccessState g_access;

bool same_structure(const std::vector<AccessNode>& a, const std::vector<AccessNode>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const AccessNode& x, const AccessNode& y) { return x.id == y.id && x.role == y.role; });
}

// Headings and texts are known by their place in reading order: a label whose
// words change every frame stays one element, which a client can keep.
void identify_texts_by_place(std::vector<AccessNode>& nodes) {
  int headings = 0;
  int texts = 0;
  for (AccessNode& node : nodes) {
    if (node.role == AccessRole::Heading) node.id = ImHashData(&headings, sizeof headings, ImHashStr("##heading"));
    if (node.role == AccessRole::Text) node.id = ImHashData(&texts, sizeof texts, ImHashStr("##text"));
    if (node.role == AccessRole::Heading) ++headings;
    if (node.role == AccessRole::Text) ++texts;
  }
}

bool suits(const AccessNode& node, AccessAction action) {
  if (!node.enabled) return false;
  switch (action) {
    case AccessAction::Invoke: return node.role == AccessRole::Button;
    case AccessAction::Toggle: return node.role == AccessRole::CheckBox;
    case AccessAction::SetValue: return node.role == AccessRole::Edit && !node.read_only;
  }
  return false;
}

}  // namespace

void begin_access_frame() { g_access.building.clear(); }

void end_access_frame() {
  sort_in_reading_order(g_access.building, [](const AccessNode& node) { return node.rect; });
  identify_texts_by_place(g_access.building);
  if (!same_structure(g_access.building, g_access.served)) ++g_access.version;
  g_access.served.swap(g_access.building);
  // A request for a control that was not drawn again has nowhere to go.
  std::erase_if(g_access.requests, [](const AccessRequest& request) {
    return std::none_of(g_access.served.begin(), g_access.served.end(),
                        [&](const AccessNode& node) { return node.id == request.id; });
  });
}

void describe_for_access(AccessNode node) { g_access.building.push_back(std::move(node)); }

const std::vector<AccessNode>& accessible_nodes() { return g_access.served; }

std::uint64_t access_structure_version() { return g_access.version; }

bool request_access_action(AccessRequest request) {
  const auto node = std::find_if(g_access.served.begin(), g_access.served.end(),
                                 [&](const AccessNode& n) { return n.id == request.id; });
  if (node == g_access.served.end() || !suits(*node, request.action)) return false;
  g_access.requests.push_back(std::move(request));
  return true;
}

std::optional<AccessRequest> take_access_request(ImGuiID id) {
  const auto found = std::find_if(g_access.requests.begin(), g_access.requests.end(),
                                  [&](const AccessRequest& request) { return request.id == id; });
  if (found == g_access.requests.end()) return std::nullopt;
  AccessRequest request = std::move(*found);
  g_access.requests.erase(found);
  return request;
}

}  // namespace tolva::ui
