/*
 * Lowercases byte by byte, so that texts differing only in ASCII case share a key.
 */
#include "db/account_store.hpp"

#include <cctype>

namespace quorvex::server {

std::string identity_key(const std::string& text) {
  std::string key = text;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace quorvex::server
