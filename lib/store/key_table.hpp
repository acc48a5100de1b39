// The open-addressing hash table that maps asset keys to entries. The embed
// tool builds it at build time; the store only probes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvex::store {

// 64-bit FNV-1a of the key's bytes.
constexpr std::uint64_t key_hash(std::string_view key) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Slots for `keys`: a power-of-two count at least twice the number of keys;
// each slot holds an index into `keys` plus one, 0 when empty. A key lives at
// the first free slot from key_hash(key) onward (linear probing).
std::vector<std::uint32_t> build_key_slots(const std::vector<std::string_view>& keys);

}  // namespace quorvex::store
