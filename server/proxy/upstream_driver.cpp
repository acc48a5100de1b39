/*
 * Runs all provider transfers on one thread around an epoll loop. start() queues a job in
 * incoming_ and wakes the loop, which moves it to running_ and hands it to libcurl. libcurl names
 * its sockets and next deadline through on_socket and on_timer, and the loop reports back when one
 * of them fires. mutex_ guards incoming_, open_ and stopping_, which other threads touch; running_
 * and timer_ belong to the loop's thread and need no lock.
 */
#include "proxy/upstream_driver.hpp"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace quorvex::server {
namespace {

using Clock = std::chrono::steady_clock;

// How often every open transfer is asked whether to go on (its page hung up,
// or its provider stalled): the longest a cancelled page waits before its
// provider transfer is ended.
constexpr std::chrono::milliseconds kCheckInterval{250};

}  // namespace

UpstreamDriver::UpstreamDriver()
    : multi_(curl_multi_init()),
      epoll_(epoll_create1(EPOLL_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (multi_ == nullptr || epoll_ < 0 || wake_ < 0) {
    throw std::runtime_error("cannot set up the provider transfers' event loop");
  }
  epoll_event wake_event{};
  wake_event.events = EPOLLIN;
  wake_event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake_event);
  // libcurl says which sockets to watch and when it next needs a call; the
  // driver then only works on transfers that have something to do, so a
  // thousand quiet streams cost nothing per event of another.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &UpstreamDriver::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &UpstreamDriver::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  // Started last, because the loop uses the multi handle and both descriptors without a lock and
  // needs them fully set up.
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
  wake();
  // The loop must have ended before the handles it uses are released. A thread cannot join itself,
  // so the driver must not be destroyed from one of its own callbacks.
  thread_.join();
  curl_multi_cleanup(multi_);
  close(wake_);
  close(epoll_);
}

// Wakes add up in the eventfd's counter, so several before the loop reads it cost one pass. The
// result can be ignored: a counter too full to take more is readable already.
void UpstreamDriver::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

int UpstreamDriver::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
  auto& self = *static_cast<UpstreamDriver*>(user);
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(self.epoll_, EPOLL_CTL_DEL, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.events =
      ((what & CURL_POLL_IN) != 0 ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) != 0 ? EPOLLOUT : 0u);
  event.data.fd = socket;
  // Most calls for a known socket only change what is watched, so MOD is tried first; ENOENT means
  // epoll does not hold this socket yet.
  if (epoll_ctl(self.epoll_, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT) {
    epoll_ctl(self.epoll_, EPOLL_CTL_ADD, socket, &event);
  }
  return 0;
}

// Only stores the deadline; the loop makes the call, since libcurl must not be re-entered from its
// callback. A timeout of 0 makes the next epoll wait return at once.
int UpstreamDriver::on_timer(CURLM*, long timeout_ms, void* user) {
  auto& self = *static_cast<UpstreamDriver*>(user);
  if (timeout_ms < 0) {
    self.timer_.reset();
  } else {
    self.timer_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  return 0;
}

void UpstreamDriver::start(const UpstreamPost& post, const UpstreamCallbacks& callbacks,
                           Done done) {
  auto job = std::make_unique<Job>();
  job->done = std::move(done);
  if (!job->transfer.prepare(post, callbacks)) {
    job->done({UpstreamEnd::unreachable, 0, {}, "curl_easy_init failed"});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      job->done({UpstreamEnd::stopped, 0, {}, "server stopping"});
      return;
    }
    // Counted from queueing on, under the lock that covers the stopping_ check: once stopping_ is
    // set, no job can slip into incoming_ behind the loop's last look.
    ++open_;
    incoming_.push_back(std::move(job));
  }
  wake();
}

std::size_t UpstreamDriver::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void UpstreamDriver::finish(std::vector<std::unique_ptr<Job>>::iterator it, CURLcode code) {
  // Fills the gap with the last job, so order is not kept: finishing A in [A, B, C] leaves [C, B].
  // The job itself lives until this method returns.
  std::unique_ptr<Job> job = std::move(*it);
  *it = std::move(running_.back());
  running_.pop_back();
  curl_multi_remove_handle(multi_, job->transfer.handle());
  const UpstreamResult result = job->transfer.result(code);
  {
    std::lock_guard lock(mutex_);
    --open_;
  }
  // Called without the lock, so done may call start() or open(). An exception leaving the thread
  // would end the process, so it stops here.
  try {
    job->done(result);
  } catch (...) {
  }
}

void UpstreamDriver::finish_completed() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Job* finished = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &finished);
    // Copied now, because the message is no longer valid once finish removes the handle.
    const CURLcode code = message->data.result;
    const auto it = std::find_if(running_.begin(), running_.end(),
                                 [finished](const auto& job) { return job.get() == finished; });
    if (it == running_.end()) {
      curl_multi_remove_handle(multi_, message->easy_handle);
      continue;
    }
    finish(it, code);
  }
}

// libcurl asks a transfer's progress callback only when it works on that
// transfer; a quiet stream whose page hung up is found here instead.
void UpstreamDriver::end_unwanted() {
  for (auto it = running_.begin(); it != running_.end();) {
    if ((*it)->transfer.should_stop()) {
      // finish shrinks the vector, so the place is kept as an index. With A ending in [A, B, C],
      // index 0 then holds C, which is asked next.
      const auto index = it - running_.begin();
      finish(it, CURLE_ABORTED_BY_CALLBACK);
      it = running_.begin() + index;  // the last job moved into this place
    } else {
      ++it;
    }
  }
}

void UpstreamDriver::run() {
  int running = 0;
  auto next_check = Clock::now() + kCheckInterval;
  std::array<epoll_event, 64> events{};
  for (;;) {
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
      for (std::unique_ptr<Job>& job : incoming_) {
        // Lets finish_completed find the job from its handle. The pointer stays valid when
        // running_ grows, as each job has its own heap allocation.
        curl_easy_setopt(job->transfer.handle(), CURLOPT_PRIVATE, job.get());
        curl_multi_add_handle(multi_, job->transfer.handle());  // sets a timer to start it
        running_.push_back(std::move(job));
      }
      incoming_.clear();
    }
    // Left only after incoming_ was taken over, so jobs still queued get their done call below
    // too.
    if (stopping) break;

    auto now = Clock::now();
    auto wake_at = next_check;
    if (timer_) wake_at = std::min(wake_at, *timer_);
    // Rounded up, since 0.4 ms cut to 0 would spin until the deadline. A passed deadline is
    // clamped to 0, because epoll_wait takes -1 as waiting without end.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now);
    const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    for (int i = 0; i < ready; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      const std::uint32_t flags = events[static_cast<std::size_t>(i)].events;
      if (fd == wake_) {
        // Reading resets the counter; otherwise epoll would report it again at once. New jobs are
        // picked up at the top of the next pass.
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
        continue;
      }
      const int action = ((flags & EPOLLIN) != 0 ? CURL_CSELECT_IN : 0) |
                         ((flags & EPOLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
                         ((flags & (EPOLLERR | EPOLLHUP)) != 0 ? CURL_CSELECT_ERR : 0);
      curl_multi_socket_action(multi_, fd, action, &running);
    }
    now = Clock::now();
    if (timer_ && *timer_ <= now) {
      // Cleared before the call, as on_timer may store a new deadline during it.
      timer_.reset();  // one-shot: libcurl sets the next one if it needs one
      curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    finish_completed();
    if (now >= next_check) {
      end_unwanted();
      next_check = now + kCheckInterval;
    }
  }
  // Handles leave the multi before clear() destroys their transfers.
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
