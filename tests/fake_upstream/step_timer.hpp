// Runs jobs at given times on one thread, so that thousands of paced streams
// wait between their pieces without a thread each.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace fake_upstream {

class StepTimer {
 public:
  using Clock = std::chrono::steady_clock;
  StepTimer();
  ~StepTimer();  // drops what has not run
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

  void after(std::chrono::milliseconds delay, std::function<void()> job);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fake_upstream
