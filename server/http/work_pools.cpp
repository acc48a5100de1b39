/*
 * Builds the blocking pools of the process, some sized by processor count, each with the same
 * bound on its queue.
 */
#include "http/work_pools.hpp"

#include <algorithm>

#include "core/usable_cores.hpp"
#include "http/transport_limits.hpp"

namespace quorvex::server {

WorkPools WorkPools::for_this_machine(std::size_t speech_slots) {
  // Counted as two cores at least, and each share has its own floor: 8 cores give sign-in 4,
  // sign-up 2, AI 4 and stream checks 2, while one core gives 2, 1, 2 and 2.
  const std::size_t cores = std::max<std::size_t>(2, usable_cores());
  WorkPools pools;
  pools.general = std::make_unique<BlockingPool>("general", 16, kMaxQueuedJobs);
  pools.sign_in = std::make_unique<BlockingPool>("sign-in", std::max<std::size_t>(2, cores / 2),
                                                 kMaxQueuedJobs);
  pools.sign_up = std::make_unique<BlockingPool>("sign-up", std::max<std::size_t>(1, cores / 4),
                                                 kMaxQueuedJobs);
  pools.speech = std::make_unique<BlockingPool>(
      "speech", std::clamp<std::size_t>(speech_slots, 1, 64), kMaxQueuedJobs);
  pools.ai =
      std::make_unique<BlockingPool>("ai", std::max<std::size_t>(2, cores / 2), kMaxQueuedJobs);
  pools.stream_checks = std::make_unique<BlockingPool>(
      "stream-checks", std::max<std::size_t>(2, cores / 4), kMaxQueuedJobs);
  return pools;
}

}  // namespace quorvex::server
