#include "download/piece_order.hpp"

namespace tolva::download {

// A run of small pieces (a folder of small files) costs a round trip each for
// little data and, fetched together, leaves every connection waiting on round
// trips at once; large pieces keep the link streaming.
std::vector<std::size_t> spread_small_pieces(std::span<const std::uint32_t> sizes) {
  std::vector<std::size_t> large, small;
  for (std::size_t i = 0; i < sizes.size(); ++i) (sizes[i] >= kLargePiece ? large : small).push_back(i);
  const std::size_t total = sizes.size();
  std::vector<std::size_t> order;
  order.reserve(total);
  std::size_t next_large = 0, next_small = 0;
  for (std::size_t i = 0; i < total; ++i) {
    // A small piece whenever the small ones fall behind their even share.
    const bool small_due = next_small < (i + 1) * small.size() / total || next_large == large.size();
    order.push_back(small_due ? small[next_small++] : large[next_large++]);
  }
  return order;
}

}  // namespace tolva::download
