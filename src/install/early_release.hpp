// The release an install would install, found and checked while nobody has
// asked for it yet: the window's first screen waits for a person, and the
// pointer, its signature and the file list can travel meanwhile. Nothing is
// written and nothing registered; the install takes the result or looks
// again itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "install/install_run.hpp"
#include "install/run_context.hpp"
#include "list/build_manifest.hpp"
#include "list/release_pointer.hpp"
#include "net/http_agent.hpp"
#include "text/failure.hpp"

namespace tolva::install {

// Older than this, a release found early is looked for again: a build the
// publisher withdrew meanwhile must not be installed long after it went, and
// a person who left the window open for an hour expects what is live now.
// Five minutes covers reading the screen and choosing a folder.
inline constexpr std::chrono::minutes kEarlyReleaseLifetime{5};

// A release found and checked: where it was read, the agent that read it
// (its connections and names still warm), the pointer and the file list.
struct FoundRelease {
  std::string source;
  std::shared_ptr<net::HttpAgent> agent;
  list::LiveBuild live;
  list::BuildFiles files;
  std::chrono::steady_clock::time_point found_at;
};

// The release `job` would install, found with the install's own steps and
// policies: the source it would choose, the pointer with its signature, its
// expiry and the floor of job.install_folder (when it names one), the file
// list with its signature. job.context gives the cancel flag and hears the
// steps, retries and the failure's kind. Writes nothing.
std::expected<FoundRelease, text::Failure> find_release(const InstallJob& job);

// What the welcome screen may say of a release found early.
struct EarlySummary {
  list::LiveBuild live;
  std::uint64_t total_size = 0;
};

class EarlyRelease {
 public:
  // Starts looking at once, on a thread of its own, with a cancel flag of
  // its own; job.context is not used. Each step goes to `log` (may be empty).
  EarlyRelease(InstallJob job, std::function<void(std::string_view)> log,
               std::chrono::steady_clock::duration lifetime = kEarlyReleaseLifetime);
  // A release found already, by whoever made it (a test of the screens).
  EarlyRelease(InstallJob job, FoundRelease found);
  // Stops the search and waits for its thread: within a tenth of a second.
  ~EarlyRelease();
  EarlyRelease(const EarlyRelease&) = delete;
  EarlyRelease& operator=(const EarlyRelease&) = delete;

  void stop();

  // The release once found (and not yet taken); nothing while the search
  // runs, after it failed, once the install took it, or once it is too old
  // for the install to take: the screen never names a build the button
  // might not install.
  std::optional<EarlySummary> summary() const;

  // What the install makes of the search, with its own job and the floors
  // of its folder:
  // - found, young enough, for the same source, keys and policies, and still
  //   fresh for this folder: the release, taken (the next run looks again);
  // - still running when the install began: waited for (the install's
  //   cancel reaches it), then taken, or its failure is the install's, with
  //   the failure's kind told to `context` as the install would tell it;
  // - anything else (it failed before, it is too old, the folder's floor is
  //   above it, another source): nothing, and the install looks itself.
  struct Taken {
    std::optional<FoundRelease> found;
    std::optional<text::Failure> failure;
  };
  Taken take(const InstallJob& job, const list::SequenceFloors& floors, RunContext& context);

  // Whether the search has ended, and then how (for tests and the log).
  bool ended() const;

 private:
  class Context;
  bool same_request(const InstallJob& job) const;

  InstallJob job_;
  std::chrono::steady_clock::duration lifetime_ = kEarlyReleaseLifetime;
  std::unique_ptr<Context> context_;
  mutable std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  bool taken_ = false;
  std::optional<std::expected<FoundRelease, text::Failure>> result_;
  FailureFacts facts_;
  std::once_flag joined_;
  // Last: it starts once the members it uses are there, and is joined
  // before they go.
  std::jthread thread_;
};

// The search an install job with this source and these policies would make;
// the folder field's text as it is now gives the floor.
std::shared_ptr<EarlyRelease> start_early_release(InstallJob job, std::function<void(std::string_view)> log);

}  // namespace tolva::install
