#include "install/early_release.hpp"

#include <algorithm>

#include "download/parallel_download.hpp"
#include "install/fetch_notes.hpp"
#include "install/install_location.hpp"
#include "install/release_floor.hpp"
#include "list/release_fetch.hpp"
#include "net/fetch_bytes.hpp"
#include "os/normalize_path.hpp"

namespace tolva::install {
namespace {

constexpr std::chrono::milliseconds kCancelCheck{50};

// The floors of the folder the field names now; none for a folder that
// isn't there or a text that isn't a full path.
list::SequenceFloors floors_of(const std::string& install_folder) {
  if (install_folder.empty()) return {};
  const auto canonical = os::canonical_full_path(install_folder);
  if (!canonical) return {};
  return installed_floors(resolve_folder_link(*canonical));
}

}  // namespace

std::expected<FoundRelease, text::Failure> find_release(const InstallJob& job) {
  RunContext& context = *job.context;
  const auto source = release_source(job);
  if (!source) return std::unexpected(source.error());
  const std::shared_ptr<net::HttpAgent> agent = net::new_http_agent(*source);
  const LastFailureKind last_kind = listen_to_fetches(*agent, job.context);
  // The notes speak to this search's context, which the agent may outlive.
  const auto forget_notes = [&] {
    agent->set_retry_note({});
    agent->set_failure_note({});
  };
  // As the install ends a fetch: a cancel as the download's cancel, any
  // other failure with its kind told.
  const auto stopped = [&](const text::Failure& error) {
    forget_notes();
    if (context.cancel_flag()) return std::unexpected(download::cancelled_failure());
    context.note_failure({.kind = last_kind->load()});
    return std::unexpected(error);
  };
  context.step("asking for the live release");
  auto live = list::fetch_live_build(*agent, *source, context.cancel_flag(), job.release_keys);
  if (!live) return stopped(live.error());
  if (auto fresh = list::check_live_build_fresh(*source, *live, floors_of(job.install_folder), job.release_keys,
                                                job.allow_expired);
      !fresh) {
    forget_notes();
    return std::unexpected(fresh.error());
  }
  context.step("reading the file list of build " + live->build);
  last_kind->store(net::FailureKind::Unknown);
  auto files = list::fetch_build_files(*agent, *source, *live, context.cancel_flag(), job.release_keys);
  if (!files) return stopped(files.error());
  forget_notes();
  context.step("found Tolva " + live->version + ", build " + live->build + ", " + std::to_string(files->total_size) +
               " bytes");
  return FoundRelease{*source, agent, std::move(*live), std::move(*files), std::chrono::steady_clock::now()};
}

// The search's own side of a run: its cancel flag, its log lines, the kind
// of its failure. It has no progress to show and installs nothing.
class EarlyRelease::Context final : public RunContext {
 public:
  explicit Context(std::function<void(std::string_view)> log) : log_(std::move(log)) {}
  std::atomic<bool> cancel{false};

  download::ProgressCounters& progress_counters() override { return progress_; }
  const std::atomic<bool>& cancel_flag() const override { return cancel; }
  void publish_live_build(list::LiveBuild /*live*/) override {}
  void leave_removal(RemovalHandOver /*hand_over*/) override {}
  void step(std::string_view what) override {
    if (log_) log_("before the button: " + std::string(what));
  }
  void note_failure(const FailureFacts& facts) override {
    std::lock_guard lock(mutex_);
    facts_ = facts;
  }
  FailureFacts facts() const {
    std::lock_guard lock(mutex_);
    return facts_;
  }
  // An install waiting for this search hears its retries, the last one at
  // once, as it would hear its own: the window then says it is trying again.
  void note_retry(int next_attempt, int attempts) override {
    std::lock_guard lock(mutex_);
    last_retry_ = {next_attempt, attempts};
    if (adopter_ != nullptr) adopter_->note_retry(next_attempt, attempts);
  }
  void adopt(RunContext* adopter) {
    std::lock_guard lock(mutex_);
    adopter_ = adopter;
    if (adopter_ != nullptr && last_retry_.second != 0) adopter_->note_retry(last_retry_.first, last_retry_.second);
  }

 private:
  std::function<void(std::string_view)> log_;
  download::ProgressCounters progress_;
  mutable std::mutex mutex_;
  FailureFacts facts_;
  std::pair<int, int> last_retry_{0, 0};
  RunContext* adopter_ = nullptr;
};

EarlyRelease::EarlyRelease(InstallJob job, std::function<void(std::string_view)> log,
                           std::chrono::steady_clock::duration lifetime)
    : job_(std::move(job)), lifetime_(lifetime), context_(std::make_unique<Context>(std::move(log))) {
  // The context lives as long as this object, which outlives its thread.
  job_.context = std::shared_ptr<RunContext>(std::shared_ptr<void>(), context_.get());
  thread_ = std::jthread([this] {
    std::optional<std::expected<FoundRelease, text::Failure>> result;
    // Nothing may unwind past the thread; a search that broke counts as
    // none, and the install looks itself.
    try {
      result = find_release(job_);
    } catch (...) {
      result.reset();
    }
    {
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
      facts_ = context_->facts();
      ended_ = true;
    }
    ended_signal_.notify_all();
  });
}

EarlyRelease::EarlyRelease(InstallJob job, FoundRelease found)
    : job_(std::move(job)), context_(std::make_unique<Context>(nullptr)), ended_(true), result_(std::move(found)) {
  // Found now, unless its finder said when.
  if ((*result_)->found_at == std::chrono::steady_clock::time_point{}) {
    (*result_)->found_at = std::chrono::steady_clock::now();
  }
}

EarlyRelease::~EarlyRelease() { stop(); }

void EarlyRelease::stop() {
  context_->cancel = true;
  std::call_once(joined_, [this] {
    if (thread_.joinable()) thread_.join();
  });
}

bool EarlyRelease::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::optional<EarlySummary> EarlyRelease::summary() const {
  std::lock_guard lock(mutex_);
  if (taken_ || !result_ || !*result_) return std::nullopt;
  if (std::chrono::steady_clock::now() - (*result_)->found_at > lifetime_) return std::nullopt;
  return EarlySummary{(*result_)->live, (*result_)->files.total_size};
}

bool EarlyRelease::same_request(const InstallJob& job) const {
  return job.base_url == job_.base_url && job.beside_folder == job_.beside_folder && job.offline == job_.offline &&
         job.allow_expired == job_.allow_expired && job.app_update == job_.app_update &&
         std::ranges::equal(job.release_keys, job_.release_keys);
}

EarlyRelease::Taken EarlyRelease::take(const InstallJob& job, const list::SequenceFloors& floors, RunContext& context) {
  std::optional<std::expected<FoundRelease, text::Failure>> result;
  FailureFacts facts;
  bool was_running = false;
  {
    std::unique_lock lock(mutex_);
    if (taken_ || !same_request(job)) return {};
    taken_ = true;
    was_running = !ended_;
    if (was_running) context_->adopt(&context);
    while (!ended_) {
      if (context.cancel_flag()) context_->cancel = true;
      ended_signal_.wait_for(lock, kCancelCheck);
    }
    if (was_running) context_->adopt(nullptr);
    result = std::move(result_);
    result_.reset();
    facts = facts_;
  }
  if (!result) return {};
  if (!*result) {
    // Failed before anybody asked: the install asks again, since the
    // network may have come since (a sign-in page passed, a cable plugged).
    if (!was_running) return {};
    if (facts.kind != net::FailureKind::Unknown) context.note_failure(facts);
    return {.found = std::nullopt, .failure = result->error()};
  }
  FoundRelease& found = **result;
  if (std::chrono::steady_clock::now() - found.found_at > lifetime_) return {};
  // The folder chosen since may hold a newer release than this one, and the
  // pointer may have expired meanwhile: then the install asks the source,
  // which may have moved on.
  if (!list::check_live_build_fresh(found.source, found.live, floors, job.release_keys, job.allow_expired)) return {};
  return {.found = std::move(found), .failure = std::nullopt};
}

std::shared_ptr<EarlyRelease> start_early_release(InstallJob job, std::function<void(std::string_view)> log) {
  return std::make_shared<EarlyRelease>(std::move(job), std::move(log));
}

}  // namespace tolva::install
