// What a run hears from its agent while it fetches: each retry logged and
// shown as "trying again", and the kind of the last failure kept for the
// advice under the message.
#pragma once

#include <atomic>
#include <memory>

#include "install/run_context.hpp"
#include "net/failure_kind.hpp"
#include "net/fetch_bytes.hpp"
#include "net/http_agent.hpp"

namespace tolva::install {

using LastFailureKind = std::shared_ptr<std::atomic<net::FailureKind>>;

LastFailureKind listen_to_fetches(net::HttpAgent& agent, const std::shared_ptr<RunContext>& context);

}  // namespace tolva::install
