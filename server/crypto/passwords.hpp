// Password hashing with Argon2id (libsodium's interactive limits: 64 MiB, 2 passes).
#pragma once

#include <string>
#include <string_view>

namespace quorvex::server {

// The encoded hash ("$argon2id$v=19$m=65536,t=2,p=1$…"); throws when memory runs out.
std::string hash_password(std::string_view password);

// True when `password` matches `encoded_hash`.
bool verify_password(std::string_view password, const std::string& encoded_hash);

// Spends the same effort as a real check, so that an unknown account answers
// as slowly as a wrong password and gives nothing away by its timing.
void verify_against_dummy(std::string_view password);

}  // namespace quorvex::server
