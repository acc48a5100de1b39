/*
 * Runs posted jobs on a fixed set of threads, taking the oldest first. try_post queues a job under
 * the mutex and wakes one worker, which runs it outside the lock. After stop, new jobs are refused
 * but the queued ones still run, and the destructor waits for them.
 */
#include "http/blocking_pool.hpp"

#include <pthread.h>

#include <iostream>

namespace quorvex::server {

BlockingPool::BlockingPool(std::string name, std::size_t threads, std::size_t max_queued)
    : name_(std::move(name)), max_queued_(max_queued) {
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      // Thread names show up in top and gdb ("q-accounts"); at most 15 bytes.
      // Each thread names itself before its first job, so none runs unnamed.
      pthread_setname_np(pthread_self(), ("q-" + name_).substr(0, 15).c_str());
      work();
    });
  }
}

BlockingPool::~BlockingPool() {
  stop();
  for (std::thread& thread : threads_) thread.join();
}

bool BlockingPool::try_post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Only waiting jobs count: with 2 threads busy and a limit of 8, ten accepted jobs can be
    // unfinished at once.
    if (stopping_ || jobs_.size() >= max_queued_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void BlockingPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

std::size_t BlockingPool::queued() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

void BlockingPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // The condition is checked before sleeping too, so a job posted while this thread was busy
      // is not missed.
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // An exception that left the thread's function would end the whole process.
    try {
      job();
    } catch (const std::exception& error) {
      std::cerr << "quorvex-server: " << name_ << " job failed: " << error.what() << "\n";
    } catch (...) {
      std::cerr << "quorvex-server: " << name_ << " job failed\n";
    }
  }
}

}  // namespace quorvex::server
