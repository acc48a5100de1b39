// How many provider requests the server forwards at a time. An open request
// holds no thread, but it holds two sockets, memory and the providers' capacity
// for its whole length (a stream for minutes), so it is capped.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace quorvex::server {

// One forwarded request's place. Given back exactly once: by release(), or
// when it is destroyed, whichever comes first. Not shared between threads.
class ForwardSlot {
 public:
  explicit ForwardSlot(std::atomic<std::size_t>& open) : open_(&open) {}
  ~ForwardSlot() { release(); }
  ForwardSlot(const ForwardSlot&) = delete;
  ForwardSlot& operator=(const ForwardSlot&) = delete;

  void release();
  // Also run `give_back` (once) when the place is given back: the caller's
  // own place among the requests open per user.
  void also_on_release(std::function<void()> give_back) { give_back_ = std::move(give_back); }

 private:
  std::atomic<std::size_t>* open_;
  std::function<void()> give_back_;
};

class ForwardSlots {
 public:
  explicit ForwardSlots(std::size_t capacity) : capacity_(capacity) {}

  // A slot, or nothing while `capacity` requests are open. Slots must not
  // outlive this object.
  std::unique_ptr<ForwardSlot> try_take();

  std::size_t open() const { return open_.load(); }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> open_{0};
};

// The cap for a server with `worker_threads` workers: all but a reserve of a
// quarter of them, and never fewer than 8, which AI requests cannot take.
std::size_t forward_capacity(int worker_threads);

}  // namespace quorvex::server
