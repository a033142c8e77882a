/*
 * Turns the kind of a failure into advice for the user, or into an empty string when there is none
 * to give. Only a full disk works figures from the facts into its text, in whole mebibytes.
 */
#include "ui/failure_advice.hpp"

#include "ui/window_texts.hpp"

namespace tolva::ui {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;

}  // namespace

std::string failure_advice(const install::FailureFacts& facts) {
  using net::FailureKind;
  switch (facts.kind) {
    case FailureKind::Unknown: return {};
    case FailureKind::NoConnection: return std::string(texts::kAdviceNoConnection);
    case FailureKind::Proxy: return std::string(texts::kAdviceProxy);
    case FailureKind::Certificate: return std::string(texts::kAdviceCertificate);
    case FailureKind::Clock: return std::string(texts::kAdviceClock);
    case FailureKind::ServerError: return std::string(texts::kAdviceServerError);
    case FailureKind::SignInPage: return std::string(texts::kAdviceSignInPage);
    case FailureKind::DiskFull: {
      // Needed rounded up and free rounded down: making exactly that much
      // room is then enough.
      const std::uint64_t needed = (facts.needed_bytes + kMebibyte - 1) / kMebibyte;
      // With 10.5 MiB needed and 3.5 MiB free the text says 11 and 3; clearing the difference of 8
      // MiB leaves 11.5 free, which is enough.
      const std::uint64_t free = facts.free_bytes / kMebibyte;
      return std::string(texts::kAdviceDiskFullStart) + std::to_string(needed) +
             std::string(texts::kAdviceDiskFullMiddle) + std::to_string(free) + std::string(texts::kAdviceDiskFullEnd);
    }
    case FailureKind::FolderNotWritable: return std::string(texts::kAdviceFolderNotWritable);
    case FailureKind::DamagedDownload: return std::string(texts::kAdviceDamagedDownload);
  }
  // Reached only by a value that matches no case above; it gets no advice, like Unknown.
  return {};
}

}  // namespace tolva::ui
