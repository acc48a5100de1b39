/*
 * Keeps jobs sorted by due time and runs them one after another on a single worker thread. The
 * mutex is released while a job runs, so a job can call after() to queue its successor; a long job
 * delays those behind it.
 */
#include "step_timer.hpp"

namespace fake_upstream {

// The thread starts using the other members at once, so thread_ has to stay the last one declared.
StepTimer::StepTimer() : thread_([this] { run(); }) {}

StepTimer::~StepTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StepTimer::after(std::chrono::milliseconds delay, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace(Clock::now() + delay, std::move(job));
  }
  changed_.notify_all();
}

void StepTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto next = jobs_.begin()->first;
    if (Clock::now() < next) {
      // A newly added job also ends this wait, and the loop then looks at the front again in case
      // that job is due sooner.
      changed_.wait_until(lock, next);
      continue;
    }
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace fake_upstream
