/*
 * Hashes and checks passwords with libsodium, whose encoded string holds the salt and cost
 * settings along with the hash. Each operation first makes sure the library is initialised, then
 * holds one slot of a process-wide semaphore while it computes.
 */
#include "auth/passwords.hpp"

#include <sodium.h>

#include <algorithm>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "auth/sodium_init.hpp"

namespace quorvex::server {
namespace {

// Each hash takes 64 MiB for a moment; bounding the number at once bounds the
// memory a burst of log-ins can take.
std::counting_semaphore<64>& hashing_slots() {
  // hardware_concurrency may return 0 when the count is unknown, which gives 2 slots; 6 threads
  // give 6, and 32 give 8.
  static std::counting_semaphore<64> slots(
      std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 2, 8));
  return slots;
}

class HashingSlot {
 public:
  // Blocks while all slots are taken. The destructor gives the slot back, also when hash_password
  // throws.
  HashingSlot() { hashing_slots().acquire(); }
  HashingSlot(const HashingSlot&) = delete;
  HashingSlot& operator=(const HashingSlot&) = delete;
  ~HashingSlot() { hashing_slots().release(); }
};

}  // namespace

std::string hash_password(std::string_view password) {
  ensure_sodium();
  char encoded[crypto_pwhash_STRBYTES];
  HashingSlot slot;
  if (crypto_pwhash_str(encoded, password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return encoded;
}

bool verify_password(std::string_view password, const std::string& encoded_hash) {
  ensure_sodium();
  HashingSlot slot;
  return crypto_pwhash_str_verify(encoded_hash.c_str(), password.data(), password.size()) == 0;
}

// hash_password has released its slot before verify_password asks for one, so a call never holds
// two.
void verify_against_dummy(std::string_view password) {
  static const std::string dummy = hash_password("quorvex dummy password for timing");
  verify_password(password, dummy);
}

}  // namespace quorvex::server
