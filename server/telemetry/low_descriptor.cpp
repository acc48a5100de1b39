#include "telemetry/low_descriptor.hpp"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorvex::server::telemetry {
namespace {

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// What a free number holds: one /dev/null for the whole process, opened with
// the first reservation, so that releasing never needs a new descriptor.
int placeholder() {
  static const int null = open_null();
  return null;
}

}  // namespace

LowDescriptor::LowDescriptor() : number_(placeholder() < 0 ? -1 : ::dup(placeholder())) {
  if (number_ < 0) throw std::runtime_error("telemetry: cannot open /dev/null");
  ::fcntl(number_, F_SETFD, FD_CLOEXEC);
  if (number_ >= FD_SETSIZE) {
    ::close(number_);
    throw std::runtime_error("telemetry: no descriptor below " + std::to_string(FD_SETSIZE) +
                             " is free for a Modbus source (too many open files at start)");
  }
}

LowDescriptor::~LowDescriptor() { ::close(number_); }

int LowDescriptor::adopt(int socket) {
  ::dup3(socket, number_, O_CLOEXEC);
  ::close(socket);
  return number_;
}

void LowDescriptor::release() { ::dup3(placeholder(), number_, O_CLOEXEC); }

}  // namespace quorvex::server::telemetry
