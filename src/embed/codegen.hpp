// The sources the embed tool generates: an assembler file that carries the
// blob, and the C++ lookup table over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::embed {

struct TableEntry {
  std::string key;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool stored_as_is = false;
};

// `text` as a C++ string literal that yields exactly its bytes.
std::string cpp_string_literal(std::string_view text);

// ELF assembler that puts the blob file's bytes under the symbol `symbol`.
std::string assembler_source(std::string_view symbol, const std::filesystem::path& blob);

// C++ defining quorvex::store::embedded_pages() over `entries` in the blob.
std::string table_source(std::string_view symbol, const std::vector<TableEntry>& entries,
                         std::uint64_t blob_size);

}  // namespace quorvex::embed
