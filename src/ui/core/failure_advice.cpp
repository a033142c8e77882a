/*
 * Turns the facts of a failed run into one translated line of advice, chosen by the kind of
 * failure. Only the disk-full text carries figures, worked out here from the byte counts; other
 * kinds give a fixed text, or an empty string when there is nothing to add.
 */
#include "ui/core/failure_advice.hpp"

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;

}  // namespace

std::string failure_advice(const install::FailureFacts& facts) {
  using net::FailureKind;
  switch (facts.kind) {
    case FailureKind::Unknown: return {};
    case FailureKind::NoConnection: return std::string(tr(Text::AdviceNoConnection));
    case FailureKind::Proxy: return std::string(tr(Text::AdviceProxy));
    case FailureKind::Certificate: return std::string(tr(Text::AdviceCertificate));
    case FailureKind::Clock: return std::string(tr(Text::AdviceClock));
    case FailureKind::ServerError: return std::string(tr(Text::AdviceServerError));
    case FailureKind::SignInPage: return std::string(tr(Text::AdviceSignInPage));
    case FailureKind::DiskFull: {
      // Needed rounded up and free rounded down: making exactly that much
      // room is then enough.
      const std::uint64_t needed = (facts.needed_bytes + kMebibyte - 1) / kMebibyte;
      // One byte over 1 MiB needed shows as 2, one byte under 1 MiB free as 0.
      const std::uint64_t free = facts.free_bytes / kMebibyte;
      return tr(Text::AdviceDiskFull, {{"needed", std::to_string(needed)}, {"free", std::to_string(free)}});
    }
    case FailureKind::FolderNotWritable: return std::string(tr(Text::AdviceFolderNotWritable));
    case FailureKind::DamagedDownload: return std::string(tr(Text::AdviceDamagedDownload));
  }
  // Reached only by a value without a case above, which then gets no advice.
  return {};
}

}  // namespace tolva::ui
