#include "list/release_fetch.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "list/release_signature.hpp"
#include "net/fetch_bytes.hpp"
#include "net/folder_source.hpp"

namespace tolva::list {
namespace {

using text::Failure;
using text::Row;

Failure could_not_reach(std::string_view base_url, const net::HttpError& error) {
  return text::failure(net::row_of(error), text::Text::CouldntReach,
                       {text::arg("server", server_name(base_url)),
                        text::arg("reason", net::describe_http_message(error))});
}

Failure cannot_verify(std::string_view base_url, text::Message reason) {
  return text::failure(Row::ReleaseRejected, text::Text::CantVerify,
                       {text::arg("server", server_name(base_url)), text::arg("reason", std::move(reason))});
}

// A network that wants its users to sign in first (a hotel's, a café's)
// answers every address with its own web page: the pointer is JSON, never
// markup.
bool looks_like_a_web_page(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

std::expected<std::string, Failure> fetch_signature(const net::HttpAgent& agent, std::string_view base_url,
                                                        const std::string& url, const std::atomic<bool>& cancel,
                                                        int last_attempt = net::kFetchAttempts) {
  auto signature =
      net::fetch_bytes(agent, url + std::string(kSignatureSuffix), kSignatureFileLimit, cancel, {}, 1, last_attempt);
  if (!signature) {
    return std::unexpected(cannot_verify(
        base_url, text::Message(text::Text::ReasonSignatureNotFetched, {text::arg("reason", signature.error())})));
  }
  return std::move(*signature);
}

// A fetch on a thread of its own, with a cancel flag of its own, which its
// starter raises when it no longer needs the result, or passes on from its
// own cancel flag while it waits.
class BesideFetch {
 public:
  explicit BesideFetch(std::function<void(const std::atomic<bool>&)> fetch)
      : thread_([this, fetch = std::move(fetch)] {
          fetch(stop_);
          {
            std::lock_guard lock(mutex_);
            done_ = true;
          }
          finished_.notify_all();
        }) {}
  ~BesideFetch() { stop(); }
  BesideFetch(const BesideFetch&) = delete;
  BesideFetch& operator=(const BesideFetch&) = delete;

  void stop() { stop_ = true; }

  // Until the fetch has ended; `cancel` reaches it within a tenth of a second.
  void wait(const std::atomic<bool>& cancel) {
    {
      std::unique_lock lock(mutex_);
      while (!done_) {
        if (cancel.load()) stop_ = true;
        finished_.wait_for(lock, kCancelCheck);
      }
    }
    thread_.join();
  }

 private:
  static constexpr std::chrono::milliseconds kCancelCheck{50};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  // Last: it starts once the members it uses are there, and is joined
  // before they go.
  std::jthread thread_;
};

// A document as it was signed: the signature's context, then the document,
// in one string, so that checking it needs no copy of a large document.
struct SignedDocument {
  std::string message;
  std::size_t context_size = 0;
  std::vector<std::string> signers;
  std::string signature;  // the signature file as it came
  std::string_view document() const { return std::string_view(message).substr(context_size); }
};

// With keys built in, a document counts only with a signature by one of them,
// checked before a byte of it is read. Without keys, TLS alone vouches for it.
// With `signature_first`, a document without a signature file is never
// downloaded: an unsigned document of many megabytes then costs nothing.
// Otherwise the signature is asked for beside the document, a round trip
// fewer before the download starts; the document's own failure is told first,
// and at once. Beside it the signature gets one attempt: its retries would
// hold connections to a server that doesn't answer, which the document's own
// retries would then wait on. Once the document is in, a signature that
// didn't come is asked for again, with retries.
std::expected<SignedDocument, Failure> fetch_signed(const net::HttpAgent& agent, std::string_view base_url,
                                                        const std::string& url, std::uint64_t limit,
                                                        const std::string& context, bool signature_first,
                                                        const std::atomic<bool>& cancel,
                                                        std::span<const std::string> keys) {
  std::expected<std::string, Failure> signature;
  std::optional<BesideFetch> beside;
  if (!keys.empty() && signature_first) {
    signature = fetch_signature(agent, base_url, url, cancel);
    if (!signature) return std::unexpected(signature.error());
  } else if (!keys.empty()) {
    beside.emplace([&](const std::atomic<bool>& stop) { signature = fetch_signature(agent, base_url, url, stop, 1); });
  }
  std::expected<std::string, net::HttpError> message;
  if (beside) {
    message = net::fetch_document(agent, url, limit, cancel, context, 1, 1);
    // Once the document's attempt has failed, the signature's can't help:
    // it is given up, so that the document's failure is told at once and
    // its retries wait on no connection of the signature's.
    if (!message) beside->stop();
    beside->wait(cancel);
    if (!message) agent.note_retry(1, url, net::describe_http_error(message.error()));
    if (!message && net::wait_before_retry(agent, 1, cancel)) {
      message = net::fetch_document(agent, url, limit, cancel, context, 2);
    }
  } else {
    message = net::fetch_document(agent, url, limit, cancel, context);
  }
  if (!message) return std::unexpected(could_not_reach(base_url, message.error()));
  if (keys.empty()) return SignedDocument{std::move(*message), context.size()};
  if (!signature && beside && !cancel.load()) signature = fetch_signature(agent, base_url, url, cancel);
  if (!signature) return std::unexpected(signature.error());
  auto checked = check_release_signature(*message, *signature, keys);
  if (!checked) {
    if (looks_like_a_web_page(std::string_view(*message).substr(context.size()))) {
      agent.note_failure(net::FailureKind::SignInPage);
    }
    return std::unexpected(cannot_verify(base_url, text::Message::plain(checked.error())));
  }
  return SignedDocument{std::move(*message), context.size(), std::move(*checked), std::move(*signature)};
}

std::int64_t clock_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::expected<LiveBuild, Failure> fetch_live_build(const net::HttpAgent& agent, std::string_view base_url,
                                                       const std::atomic<bool>& cancel,
                                                       std::span<const std::string> keys, FetchedDocument* kept) {
  // The pointer first: it is small, and the first request tells an
  // unreachable server from one that sent no signature.
  const auto pointer = fetch_signed(agent, base_url, release_pointer_url(base_url), kReleasePointerLimit,
                                    signed_pointer_message(""), /*signature_first=*/false, cancel, keys);
  if (!pointer) return std::unexpected(pointer.error());
  auto live = read_release_pointer(pointer->document());
  if (!live && looks_like_a_web_page(pointer->document())) agent.note_failure(net::FailureKind::SignInPage);
  if (!live) {
    return std::unexpected(text::failure(Row::ReleaseRejected, text::Text::NoTolvaToInstall,
                                         {text::arg("server", server_name(base_url)), text::arg("reason", live.error())}));
  }
  live->signers = pointer->signers;
  if (kept != nullptr) *kept = FetchedDocument{std::string(pointer->document()), pointer->signature};
  return std::move(*live);
}

std::expected<void, Failure> check_live_build_fresh(std::string_view base_url, const LiveBuild& live,
                                                    const SequenceFloors& floors, std::span<const std::string> keys,
                                                    bool allow_expired) {
  const std::int64_t now = clock_now();
  const ExpiryRule expiry = !net::is_release_folder(base_url) ? ExpiryRule::Strict
                            : allow_expired                    ? ExpiryRule::WaivedByFolder
                                                               : ExpiryRule::StrictFolder;
  // Every way a pointer can be stale is a release that fails its checks.
  auto fresh = check_release_freshness(live, server_name(base_url), now,
                                       effective_floor(floors, release_key_ids(keys), now), !keys.empty(), expiry);
  if (!fresh) return std::unexpected(text::failure(Row::ReleaseRejected, std::move(fresh.error())));
  return {};
}

SequenceFloors floors_after(const SequenceFloors& floors, const LiveBuild& live, std::span<const std::string> keys) {
  return raised_floors(floors, live, release_key_ids(keys), clock_now());
}

std::expected<BuildFiles, Failure> fetch_build_files(const net::HttpAgent& agent, std::string_view base_url,
                                                         const LiveBuild& live, const std::atomic<bool>& cancel,
                                                         std::span<const std::string> keys, FetchedDocument* kept) {
  const auto manifest = fetch_signed(agent, base_url, manifest_url(base_url, live.build), kManifestLimit,
                                     signed_manifest_message(live.build, ""), /*signature_first=*/true, cancel, keys);
  if (!manifest) return std::unexpected(manifest.error());
  auto files = read_build_manifest(manifest->document(), live.build);
  if (!files) {
    return std::unexpected(text::failure(Row::ReleaseRejected, text::Text::FileListUnusable,
                                         {text::arg("server", server_name(base_url)), text::arg("reason", files.error())}));
  }
  if (kept != nullptr) *kept = FetchedDocument{std::string(manifest->document()), manifest->signature};
  return std::move(*files);
}

}  // namespace tolva::list
