/*
 * Runs sodium_init through one call_once; a throw leaves the flag unset, so later calls retry.
 */
#include "crypto/sodium_init.hpp"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace quorvex::server {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  });
}

}  // namespace quorvex::server
