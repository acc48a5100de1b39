// An asset source over a table generated at build time: Brotli-compressed
// slices of one blob, found by exact key in constant time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "asset_store.hpp"

namespace quorvex::store {

struct EmbeddedEntry {
  std::string_view key;  // "/pages/app.html"
  std::uint64_t offset;  // of the compressed value in the blob
  std::uint64_t size;    // compressed size
};

struct EmbeddedTable {
  std::span<const EmbeddedEntry> entries;
  std::span<const std::uint32_t> slots;  // see build_key_slots()
  std::string_view blob;
};

class EmbeddedAssets final : public AssetSource {
 public:
  explicit EmbeddedAssets(EmbeddedTable table) noexcept : table_(table) {}

  // Decompresses the value on every call; nothing is cached.
  std::optional<std::string> load(std::string_view key) const override;

  // The stored, still compressed value of `key`.
  std::optional<std::string_view> compressed(std::string_view key) const;

  std::span<const EmbeddedEntry> entries() const noexcept { return table_.entries; }

 private:
  const EmbeddedEntry* find(std::string_view key) const noexcept;

  EmbeddedTable table_;
};

}  // namespace quorvex::store
