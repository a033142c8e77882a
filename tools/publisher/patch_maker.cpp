#include "publisher/patch_maker.hpp"

#include <bit>
#include <memory>
#include <stdexcept>

#include <zstd.h>

namespace tolva::tools {

std::string make_patch(std::string_view reference, std::string_view target) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context) throw std::bad_alloc();
  // A window over the reference and the target both, as long-distance
  // matching needs to find the reference's runs wherever they moved to.
  const std::size_t span = std::max<std::size_t>(reference.size() + target.size(), 1024);
  const int window_log = std::max(10, static_cast<int>(std::bit_width(span - 1)));
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, window_log);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 0);  // the file's SHA-256 proves the result
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
    throw std::runtime_error("zstd refused the reference");
  }
  std::string patch(ZSTD_compressBound(target.size()), '\0');
  const std::size_t made = ZSTD_compress2(context.get(), patch.data(), patch.size(), target.data(), target.size());
  if (ZSTD_isError(made)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(made));
  patch.resize(made);
  return patch;
}

}  // namespace tolva::tools
