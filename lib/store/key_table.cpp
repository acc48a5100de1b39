/*
 * Builds the open-addressing slot array that EmbeddedAssets::find() probes, refusing duplicate
 * keys.
 */
#include "store/key_table.hpp"

#include <limits>
#include <stdexcept>

namespace quorvex::store {

std::vector<std::uint32_t> build_key_slots(const std::vector<std::string_view>& keys) {
  if (keys.size() >= std::numeric_limits<std::uint32_t>::max() / 2) {
    throw std::length_error("too many asset keys for one table");
  }
  // At most half the slots fill, so the probe loop below always meets a 0: 3 keys need 6, rounded
  // up to 8 slots; no keys still give 1.
  std::size_t slot_count = 1;
  while (slot_count < keys.size() * 2) slot_count *= 2;

  std::vector<std::uint32_t> slots(slot_count, 0);
  const std::size_t mask = slot_count - 1;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    std::size_t slot = key_hash(keys[index]) & mask;
    while (slots[slot] != 0) {
      if (keys[slots[slot] - 1] == keys[index]) {
        throw std::invalid_argument("duplicate asset key: " + std::string(keys[index]));
      }
      slot = (slot + 1) & mask;
    }
    slots[slot] = static_cast<std::uint32_t>(index + 1);
  }
  return slots;
}

}  // namespace quorvex::store
