#pragma once
// Waiting for something a server does after it has answered: the access-log
// line and the counters are written once the last byte has gone out, so a
// client that has read its answer can be a moment ahead of them.
#include <chrono>
#include <thread>

namespace quorvex::testing {

// Checks `condition` until it holds or `seconds` have passed; true when it held.
template <typename Condition>
bool eventually(Condition condition, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace quorvex::testing
