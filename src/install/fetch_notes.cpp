/*
 * Ties a run's context to its agent through two notes: one reports each retry, the other stores
 * the latest failure's kind in a cell shared with the caller.
 */
#include "install/fetch_notes.hpp"

#include <string>

namespace tolva::install {

LastFailureKind listen_to_fetches(net::HttpAgent& agent, const std::shared_ptr<RunContext>& context) {
  agent.set_retry_note([context](int attempt, std::string_view url, std::string_view error) {
    context->step("attempt " + std::to_string(attempt) + " at " + std::string(url) + " failed (" + std::string(error) +
                  "); trying again");
    // The note names the attempt that failed: after attempt 1, attempt 2 is announced.
    context->note_retry(attempt + 1, net::kFetchAttempts);
  });
  auto last_kind = std::make_shared<std::atomic<net::FailureKind>>(net::FailureKind::Unknown);
  agent.set_failure_note([last_kind](net::FailureKind kind) { last_kind->store(kind); });
  return last_kind;
}

}  // namespace tolva::install
