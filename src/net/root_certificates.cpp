/*
 * Presents the embedded certificate bytes as a view without copying them; the end symbol's
 * distance gives the length.
 */
#include "net/root_certificates.hpp"

extern "C" const char tolva_root_certificates[];
extern "C" const char tolva_root_certificates_end[];

namespace tolva::net {

std::string_view root_certificates() {
  return {tolva_root_certificates, static_cast<std::size_t>(tolva_root_certificates_end - tolva_root_certificates)};
}

}  // namespace tolva::net
