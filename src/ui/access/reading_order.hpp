// Top to bottom, then left to right: the order in which the window's
// controls are read and tabbed through, whatever order a screen drew them in
// (a button row is laid out from its right end).
#pragma once

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace tolva::ui {

// Controls whose heights overlap share a row: a small checkbox beside a tall
// button reads as one line. rect_of(item) gives an item's ImRect.
template <class Item, class RectOf>
void sort_in_reading_order(std::vector<Item>& items, RectOf rect_of) {
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    return rect_of(a).GetCenter().y < rect_of(b).GetCenter().y;
  });
  auto row_start = items.begin();
  while (row_start != items.end()) {
    float row_bottom = rect_of(*row_start).Max.y;
    auto row_end = row_start + 1;
    for (; row_end != items.end() && rect_of(*row_end).Min.y < row_bottom; ++row_end) {
      row_bottom = std::max(row_bottom, rect_of(*row_end).Max.y);
    }
    std::stable_sort(row_start, row_end,
                     [&](const Item& a, const Item& b) { return rect_of(a).Min.x < rect_of(b).Min.x; });
    row_start = row_end;
  }
}

}  // namespace tolva::ui
