/*
 * Hands the pieces of an answer from a producer to the connection, through a queue or, while the
 * connection is parked, by a direct send. The mutex guards the queue, the end state and the
 * callbacks. The waker, the pull and the cancel callback run after it is released, so they may
 * call back into the stream. The direct send runs under it, which is how unpark() waits for one in
 * progress.
 */
#include "http/response_stream.hpp"

namespace quorvex::server {

bool ResponseStream::write(std::string piece) {
  // While the server stops, the producer may still write its closing error.
  if (cancelled_ && !stopping_) return false;
  {
    std::lock_guard lock(mutex_);
    if (end_ != End::open) return false;
    if (buffered_ + piece.size() > kMaxBufferedStreamBytes) {
      cancelled_ = true;
      return false;
    }
    if (direct_) {
      const std::size_t left = direct_(piece);
      if (left == 0) return true;  // on its way: the connection sleeps on
      direct_ = nullptr;           // the connection sends the rest first
      buffered_ += left;
    } else {
      buffered_ += piece.size();
      pieces_.push_back(std::move(piece));
    }
  }
  wake();
  return true;
}

bool ResponseStream::park(DirectSend send) {
  std::lock_guard lock(mutex_);
  // Pieces still queued must go out before anything sent directly, or the page would get them out
  // of order.
  if (!pieces_.empty() || end_ != End::open || pull_) return false;
  direct_ = std::move(send);
  return true;
}

void ResponseStream::unpark() {
  std::lock_guard lock(mutex_);
  direct_ = nullptr;
}

void ResponseStream::finish(bool complete) {
  {
    std::lock_guard lock(mutex_);
    if (end_ != End::open) return;
    end_ = complete ? End::complete : End::broken;
    on_cancel_ = nullptr;  // the producer is done: nothing left to stop
  }
  wake();
}

void ResponseStream::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(wake);
}

ResponseStream::End ResponseStream::take(std::string& out) {
  Pull pull;
  {
    std::lock_guard lock(mutex_);
    for (std::string& piece : pieces_) out += piece;
    pieces_.clear();
    buffered_ = 0;
    if (!out.empty() || end_ != End::open || !pull_) return end_;
    pull = pull_;
  }
  const End end = pull(out);
  if (end != End::open) finish(end == End::complete);
  // Pulled bytes that come with the end are reported as open; finish() has stored the end, so the
  // next take() returns it.
  return out.empty() ? end : End::open;
}

void ResponseStream::set_pull(Pull pull) {
  std::lock_guard lock(mutex_);
  pull_ = std::move(pull);
}

void ResponseStream::set_on_cancel(std::function<void()> on_cancel) {
  std::lock_guard lock(mutex_);
  on_cancel_ = std::move(on_cancel);
}

void ResponseStream::cancel() {
  if (!cancelled_.exchange(true)) cancelled_now();
}

void ResponseStream::stop() {
  // Set first, so a producer that learns of this cancellation also sees the reason and can still
  // write its closing error.
  stopping_ = true;
  cancel();
}

void ResponseStream::cancelled_now() {
  std::function<void()> on_cancel;
  {
    std::lock_guard lock(mutex_);
    on_cancel.swap(on_cancel_);
  }
  if (on_cancel) on_cancel();
}

void ResponseStream::wake() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    waker = waker_;
  }
  if (waker) waker();
}

}  // namespace quorvex::server
