/*
 * Creates tokens, hashes them and recognises them in request text. The functions that call
 * libsodium run ensure_sodium first; the two text checks need no setup.
 */
#include "crypto/tokens.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "crypto/sodium_init.hpp"

namespace quorvex::server {

std::string new_token() {
  ensure_sodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits for each byte plus the terminating NUL, which the conversion to std::string on
  // return relies on.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::string token_hash(std::string_view token) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool looks_like_token(std::string_view text) {
  // Upper-case digits are refused because sodium_bin2hex writes lower case, and another spelling
  // would hash differently.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string bearer_token(std::string_view authorization) {
  constexpr std::string_view prefix = "Bearer ";
  // Also keeps std::equal from reading past the end of a header shorter than the prefix.
  if (authorization.size() <= prefix.size()) return {};
  if (!std::equal(prefix.begin(), prefix.end(), authorization.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
      })) {
    return {};
  }
  std::string_view token = authorization.substr(prefix.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return std::string(token);
}

}  // namespace quorvex::server
