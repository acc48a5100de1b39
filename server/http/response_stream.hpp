// An answer written while it is produced: a route's worker (a libcurl
// callback, say) appends pieces from its own thread and the connection sends
// them as they come. Bounded: a page that stops reading while more than
// kMaxBufferedStreamBytes wait counts as gone, so it cannot hold memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace quorvex::server {

inline constexpr std::size_t kMaxBufferedStreamBytes = 1024 * 1024;

class ResponseStream {
 public:
  enum class End { open, complete, broken };

  // Producer side (any thread). write() is false once the page is gone or the
  // server is stopping; what is written after that is dropped.
  bool write(std::string piece);
  // A complete answer gets its closing chunk; a broken one ends without it.
  void finish(bool complete);
  // The page went away (or the server stops): the producer should give up.
  bool cancelled() const { return cancelled_.load(); }
  // The server is stopping: the producer ends the answer with an error of its own.
  bool stopping() const { return stopping_.load(); }

  // Called once, on the connection's thread, when the page goes away or the
  // server stops: for a producer that waits on something else meanwhile.
  void set_on_cancel(std::function<void()> on_cancel);

  // An answer made on demand instead of by a producer thread: the connection
  // calls `pull` for the next piece whenever it has sent what it had, on its
  // own thread. `pull` appends at least one byte, or returns the end.
  using Pull = std::function<End(std::string& out)>;
  void set_pull(Pull pull);

  // Consumer side (the connection).
  void set_waker(std::function<void()> wake);
  // Moves every waiting piece into `out`; returns how the answer stands.
  End take(std::string& out);
  void cancel();
  void stop();  // cancel() that tells the producer why

  // While the connection has sent everything and waits, a piece may go to
  // the page straight from the producer's thread, without the hop to the
  // connection's thread that is most of a relayed piece's delay. `send`
  // writes it without blocking and returns how many bytes the socket did not
  // take: those the connection sends (they count as waiting), and later
  // pieces wait for it again.
  using DirectSend = std::function<std::size_t(std::string_view piece)>;
  // False when a piece or the end waits to be taken: take it first.
  bool park(DirectSend send);
  // Once this returns, no piece is being sent directly, and none will be.
  void unpark();

 private:
  void wake();
  void cancelled_now();

  std::mutex mutex_;
  std::deque<std::string> pieces_;
  std::size_t buffered_ = 0;
  End end_ = End::open;
  std::function<void()> waker_;
  std::function<void()> on_cancel_;
  Pull pull_;
  DirectSend direct_;  // set while the connection is parked
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace quorvex::server
