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
    buffered_ += piece.size();
    pieces_.push_back(std::move(piece));
  }
  wake();
  return true;
}

void ResponseStream::finish(bool complete) {
  {
    std::lock_guard lock(mutex_);
    if (end_ != End::open) return;
    end_ = complete ? End::complete : End::broken;
  }
  wake();
}

void ResponseStream::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(wake);
}

ResponseStream::End ResponseStream::take(std::string& out) {
  std::lock_guard lock(mutex_);
  for (std::string& piece : pieces_) out += piece;
  pieces_.clear();
  buffered_ = 0;
  return end_;
}

void ResponseStream::cancel() { cancelled_ = true; }

void ResponseStream::stop() {
  stopping_ = true;
  cancelled_ = true;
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
