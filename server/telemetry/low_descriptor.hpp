// A descriptor number below FD_SETSIZE (1024), kept for one Modbus connection
// for as long as its holder lives. libmodbus waits with select(), which
// aborts the process on a higher number, and a busy server has many numbers
// above it in use. The number is taken at start, when low numbers are free,
// and holds /dev/null while no connection is on it: a connection is moved
// onto it with dup3() and off it by putting /dev/null back, so the number
// never returns to the process's pool while the holder lives.
#pragma once

namespace quorvex::server::telemetry {

class LowDescriptor {
 public:
  // Throws std::runtime_error when no number below FD_SETSIZE is free.
  LowDescriptor();
  ~LowDescriptor();
  LowDescriptor(const LowDescriptor&) = delete;
  LowDescriptor& operator=(const LowDescriptor&) = delete;

  int number() const { return number_; }
  // Moves `socket` onto the number (closing `socket`); returns the number.
  int adopt(int socket);
  // Closes the connection on the number, leaving /dev/null in its place.
  void release();

 private:
  int number_ = -1;
};

}  // namespace quorvex::server::telemetry
