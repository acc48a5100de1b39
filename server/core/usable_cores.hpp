// How many processors this process may run on. A server started under
// `taskset` or in a container limited to a few cores must size its thread
// pools to those, not to every processor the machine has: sized to the
// machine, a flood of sign-ups on two usable cores runs several 64 MiB hashes
// at once and each log-in waits its turn for the processor behind them.
#pragma once

#include <cstddef>

namespace quorvex::server {

// The processors in this process's affinity mask (at least 1).
std::size_t usable_cores();

}  // namespace quorvex::server
