#include "crypto/passwords.hpp"

#include <sodium.h>

#include <algorithm>
#include <semaphore>
#include <stdexcept>

#include "core/usable_cores.hpp"
#include "crypto/sodium_init.hpp"

namespace quorvex::server {
namespace {

// Each hash takes 64 MiB and a core for a moment; bounding the number at once
// bounds the memory and CPU a burst can take.
std::ptrdiff_t slot_count() {
  return std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(usable_cores()), 2, 8);
}

std::counting_semaphore<64>& hashing_slots() {
  static std::counting_semaphore<64> slots(slot_count());
  return slots;
}

// New hashes (registrations, password resets) may hold at most half of the
// slots: a flood of sign-ups never keeps log-ins from being checked.
std::counting_semaphore<64>& new_hash_slots() {
  static std::counting_semaphore<64> slots(slot_count() / 2);
  return slots;
}

class Slot {
 public:
  explicit Slot(std::counting_semaphore<64>& slots) : slots_(slots) { slots_.acquire(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() { slots_.release(); }

 private:
  std::counting_semaphore<64>& slots_;
};

}  // namespace

std::string hash_password(std::string_view password) {
  ensure_sodium();
  char encoded[crypto_pwhash_STRBYTES];
  Slot new_hash(new_hash_slots());
  Slot slot(hashing_slots());
  if (crypto_pwhash_str(encoded, password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return encoded;
}

bool verify_password(std::string_view password, const std::string& encoded_hash) {
  ensure_sodium();
  Slot slot(hashing_slots());
  return crypto_pwhash_str_verify(encoded_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_against_dummy(std::string_view password) {
  static const std::string dummy = hash_password("quorvex dummy password for timing");
  verify_password(password, dummy);
}

}  // namespace quorvex::server
