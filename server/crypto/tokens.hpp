// Random tokens (sessions, password resets): 256 bits from libsodium, written
// as 64 hexadecimal characters. Only their SHA-256 is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::server {

std::string new_token();

// The 32 raw bytes of SHA-256(token).
std::string token_hash(std::string_view token);

// A token as new_token() writes it (so that junk never reaches the store).
bool looks_like_token(std::string_view text);

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string bearer_token(std::string_view authorization);

}  // namespace quorvex::server
