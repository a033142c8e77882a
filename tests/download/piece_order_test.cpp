/*
 * Runs spread_small_pieces on lists of piece sizes and checks the indices it returns, first as a
 * pattern of L and s, then as the exact sequence within each kind.
 */
#include "download/piece_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tolva::download {
namespace {

constexpr std::uint32_t L = kLargePiece;  // large
constexpr std::uint32_t s = 100;          // small

// The sizes in fetch order, written L and s, for readable failures.
std::string ordered(const std::vector<std::uint32_t>& sizes) {
  const std::vector<std::size_t> order = spread_small_pieces(sizes);
  // Sorted, the indices must read 0, 1, 2 and so on: a repeat such as {0, 2, 2} fails at i = 1. A
  // missing last index gets past this loop but leaves the string a letter short, so the comparison
  // still fails.
  std::vector<std::size_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != i) return "not a permutation";
  }
  for (const std::size_t index : order) out += sizes[index] >= kLargePiece ? 'L' : 's';
  return out;
}

TEST(PieceOrder, SmallPiecesAreSpreadEvenlyAmongLargeOnes) {
  // Four large and two small give "LLsLLs", each small piece after its share of two large ones; a
  // large piece leads even where the input starts with a small one.
  const std::vector<std::pair<std::vector<std::uint32_t>, std::string>> cases = {
      {{}, ""},
      {{s, s, s}, "sss"},
      {{L, L, L}, "LLL"},
      {{s, s, s, L, L, L}, "LsLsLs"},
      {{L, L, L, L, s, s}, "LLsLLs"},
      {{s, s, s, s, s, s, L, L}, "LsssLsss"},
      {{s, L, s, L}, "LsLs"},
      {{L - 1, L}, "Ls"},  // just under the bound is small
  };
  for (const auto& [sizes, expected] : cases) EXPECT_EQ(ordered(sizes), expected);
}

TEST(PieceOrder, EachKindKeepsItsOwnOrder) {
  // Large sizes fall and small ones rise along the input, so sorting either way by size would
  // reverse one kind: ascending would give 5, 3, 1 for the large.
  const std::vector<std::uint32_t> sizes = {s, L + 3, s + 1, L + 2, s + 2, L + 1};
  const std::vector<std::size_t> order = spread_small_pieces(sizes);
  std::vector<std::size_t> large, small;
  for (const std::size_t index : order) (sizes[index] >= kLargePiece ? large : small).push_back(index);
  EXPECT_EQ(large, (std::vector<std::size_t>{1, 3, 5}));
  EXPECT_EQ(small, (std::vector<std::size_t>{0, 2, 4}));
}

}  // namespace
}  // namespace tolva::download
