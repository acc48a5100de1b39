// An asset source over a table generated at build time: slices of one blob,
// found by exact key in constant time. Each slice is a Brotli stream, or, for
// formats that are compressed already (video, audio, images, fonts, PDF), the
// file as it is, answered from the blob itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/asset_store.hpp"

namespace quorvex::store {

struct EmbeddedEntry {
  std::string_view key;       // "/pages/app.html"
  std::uint64_t offset;       // of the compressed value in the blob
  std::uint64_t size;         // stored size
  bool stored_as_is = false;  // the file's own bytes, not a Brotli stream
};

struct EmbeddedTable {
  std::span<const EmbeddedEntry> entries;
  std::span<const std::uint32_t> slots;  // see build_key_slots()
  std::string_view blob;
};

class EmbeddedAssets final : public AssetSource {
 public:
  explicit EmbeddedAssets(EmbeddedTable table) noexcept : table_(table) {}

  // Decompresses (or copies) the value on every call; nothing is cached.
  std::optional<std::string> load(std::string_view key) const override;

  // The slice of the blob, for a file stored as it is.
  std::optional<std::string_view> in_place(std::string_view key) const override;

  // The slice of the blob, for a file stored as a Brotli stream.
  std::optional<std::string_view> held_brotli(std::string_view key) const override;

  // The stored value of `key`: a Brotli stream, or the file itself when it
  // is stored as it is.
  std::optional<std::string_view> compressed(std::string_view key) const;

  std::span<const EmbeddedEntry> entries() const noexcept { return table_.entries; }

 private:
  const EmbeddedEntry* find(std::string_view key) const noexcept;
  std::optional<std::string_view> slice(const EmbeddedEntry* entry) const;

  EmbeddedTable table_;
};

}  // namespace quorvex::store
