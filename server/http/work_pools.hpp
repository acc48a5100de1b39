// The blocking pools of one server process, by the kind of work they take.
// Log-ins have a pool of their own, so a flood of sign-ups (each an Argon2id
// hash) can slow sign-ups but never starve log-ins or the rest of the server.
#pragma once

#include <cstddef>
#include <memory>

#include "http/blocking_pool.hpp"

namespace quorvex::server {

struct WorkPools {
  std::unique_ptr<BlockingPool> general;  // database reads and writes, form posts
  std::unique_ptr<BlockingPool> sign_in;  // log-ins and password resets (one hash each)
  std::unique_ptr<BlockingPool> sign_up;  // registrations (one hash each)
  std::unique_ptr<BlockingPool> speech;   // uploads waiting on the speech provider
  // AI requests: admitting members and reading their (large) bodies, kept off
  // the general pool so that a flood of them never slows /me, log-out or profiles.
  std::unique_ptr<BlockingPool> ai;
  // Open AI streams asking whether their session still holds (every few
  // seconds each): thousands of streams' checks must never fill the queue that
  // admits new AI requests, so they wait here instead.
  std::unique_ptr<BlockingPool> stream_checks;

  // Sized for this machine: hashing pools by the processors this process may use (each hash takes
  // 64 MiB and one core), the others for waiting rather than computing.
  static WorkPools for_this_machine(std::size_t speech_slots);
};

}  // namespace quorvex::server
