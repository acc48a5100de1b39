/*
 * Runs all transfers on one thread around a curl multi handle. start queues a job and wakes the
 * thread; run adopts queued jobs, lets curl work and calls `done` for those that ended. incoming_,
 * open_ and stopping_ are shared under mutex_, while running_ belongs to the thread alone. run
 * calls `done` without the lock, so a callback may start another transfer.
 */
#include "proxy/upstream_driver.hpp"

#include <pthread.h>

#include <algorithm>

namespace quorvex::server {
namespace {

// How long the driver sleeps when nothing happens: the longest a cancelled
// page waits before its provider transfer is ended.
constexpr int kPollMilliseconds = 250;

}  // namespace

UpstreamDriver::UpstreamDriver() : multi_(curl_multi_init()) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "q-upstream");  // before any transfer runs on it
    run();
  });
}

UpstreamDriver::~UpstreamDriver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void UpstreamDriver::start(const UpstreamPost& post, const UpstreamCallbacks& callbacks, Done done) {
  auto job = std::make_unique<Job>();
  job->done = std::move(done);
  if (!job->transfer.prepare(post, callbacks)) {
    // Here `done` runs on the calling thread, before start returns.
    job->done({UpstreamEnd::unreachable, 0, {}, "curl_easy_init failed"});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      job->done({UpstreamEnd::stopped, 0, {}, "server stopping"});
      return;
    }
    ++open_;
    incoming_.push_back(std::move(job));
  }
  curl_multi_wakeup(multi_);
}

std::size_t UpstreamDriver::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void UpstreamDriver::run() {
  for (;;) {
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
      // Queued jobs are adopted even when stopping, so that the loop after the break reports them
      // too.
      for (std::unique_ptr<Job>& job : incoming_) {
        // Leads from a finished handle back to its job; the address stays valid because moving the
        // unique_ptr does not move the Job.
        curl_easy_setopt(job->transfer.handle(), CURLOPT_PRIVATE, job.get());
        curl_multi_add_handle(multi_, job->transfer.handle());
        running_.push_back(std::move(job));
      }
      incoming_.clear();
    }
    if (stopping) break;
    int active = 0;
    curl_multi_perform(multi_, &active);
    while (CURLMsg* message = curl_multi_info_read(multi_, &active)) {
      if (message->msg != CURLMSG_DONE) continue;
      Job* finished = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &finished);
      // Read before the handle is removed, which invalidates the message.
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi_, message->easy_handle);
      const auto it = std::find_if(running_.begin(), running_.end(),
                                   [finished](const auto& job) { return job.get() == finished; });
      if (it == running_.end()) continue;
      std::unique_ptr<Job> job = std::move(*it);
      *it = std::move(running_.back());
      running_.pop_back();
      const UpstreamResult result = job->transfer.result(code);
      {
        std::lock_guard lock(mutex_);
        --open_;
      }
      try {
        // An exception leaving this thread would terminate the whole process.
        job->done(result);
      } catch (...) {
      }
    }
    // Returns early on socket activity or curl_multi_wakeup.
    curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
  for (std::unique_ptr<Job>& job : running_) {
    curl_multi_remove_handle(multi_, job->transfer.handle());
    try {
      job->done({UpstreamEnd::stopped, 0, {}, "server stopping"});
    } catch (...) {
    }
  }
  running_.clear();
}

}  // namespace quorvex::server
