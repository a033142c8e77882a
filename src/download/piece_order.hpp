// The order in which the pieces of a build are fetched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolva::download {

// Pieces at least this large are the ones the small ones are spread among.
inline constexpr std::uint32_t kLargePiece = 128 * 1024;

// The indexes of the pieces (given by their sizes) in the order to fetch them:
// the small ones spread evenly among the large, each kind in its own order.
std::vector<std::size_t> spread_small_pieces(std::span<const std::uint32_t> sizes);

}  // namespace tolva::download
