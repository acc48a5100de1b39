// How many provider requests one listening server forwards at a time. Each
// forwarded request holds an httplib worker for its whole length (a stream for
// minutes, a whole answer for up to two minutes), so without a cap enough open
// streams would leave no worker for the website and the accounts.
#pragma once

#include <atomic>
#include <cstddef>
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

 private:
  std::atomic<std::size_t>* open_;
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
