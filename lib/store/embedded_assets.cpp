/*
 * Looks up assets by exact key in a prebuilt hash table and answers with views into one blob or
 * with an owned string. Every public lookup goes through find() for the entry and slice() for its
 * bytes, so a missing key and a bad range both come out as nullopt. The views stay valid only as
 * long as the blob the table points at.
 */
#include "store/embedded_assets.hpp"

#include "store/brotli_decode.hpp"
#include "store/key_table.hpp"

namespace quorvex::store {

const EmbeddedEntry* EmbeddedAssets::find(std::string_view key) const noexcept {
  const auto& slots = table_.slots;
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = key_hash(key) & mask;
  for (std::size_t probes = 0; probes < slots.size(); ++probes) {
    // Probing must use the same hash, mask and step as build_key_slots(). A 0 slot ends the
    // search, because a stored key would have taken it.
    const std::uint32_t index = slots[slot];
    if (index == 0 || index > table_.entries.size()) return nullptr;
    const EmbeddedEntry& entry = table_.entries[index - 1];
    if (entry.key == key) return &entry;
    slot = (slot + 1) & mask;
  }
  return nullptr;
}

std::optional<std::string_view> EmbeddedAssets::slice(const EmbeddedEntry* entry) const {
  if (entry == nullptr) return std::nullopt;
  const auto& blob = table_.blob;
  // Subtracting avoids the wraparound that offset + size could have: with a 100-byte blob, offset
  // 90 and size 20, 20 > 10 refuses the slice.
  if (entry->offset > blob.size() || entry->size > blob.size() - entry->offset) {
    return std::nullopt;  // a slice outside the blob is as good as missing
  }
  return blob.substr(entry->offset, entry->size);
}

std::optional<std::string_view> EmbeddedAssets::compressed(std::string_view key) const {
  return slice(find(key));
}

std::optional<std::string_view> EmbeddedAssets::in_place(std::string_view key) const {
  const EmbeddedEntry* entry = find(key);
  if (entry == nullptr || !entry->stored_as_is) return std::nullopt;
  return slice(entry);
}

std::optional<std::string_view> EmbeddedAssets::held_brotli(std::string_view key) const {
  const EmbeddedEntry* entry = find(key);
  if (entry == nullptr || entry->stored_as_is) return std::nullopt;
  return slice(entry);
}

std::optional<std::string> EmbeddedAssets::load(std::string_view key) const {
  const EmbeddedEntry* entry = find(key);
  const auto value = slice(entry);
  if (!value) return std::nullopt;
  if (entry->stored_as_is) return std::string(*value);
  return brotli_decompress(*value);
}

}  // namespace quorvex::store
