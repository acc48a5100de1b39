/*
 * Asks the kernel for the affinity mask first and falls back to hardware_concurrency(), whose 0
 * for "unknown" becomes 1.
 */
#include "core/usable_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quorvex::server {

std::size_t usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quorvex::server
