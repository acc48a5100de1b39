// One embedding run: page-set folder in, blob + assembler + C++ table out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvex::embed {

struct EmbedOptions {
  std::filesystem::path pages;    // the page-set folder
  std::filesystem::path out_dir;  // receives pages.blob, pages.s, pages_table.cpp, pages.manifest
  std::string symbol;             // assembler symbol of the blob, unique per page set
};

struct EmbedReport {
  std::size_t files = 0;
  std::size_t compressed_now = 0;  // files compressed in this run (the rest were reused)
  std::uint64_t source_bytes = 0;
  std::uint64_t blob_bytes = 0;
  bool blob_written = false;
};

// Throws std::runtime_error with a readable message on any failure.
EmbedReport embed_pages(const EmbedOptions& options);

}  // namespace quorvex::embed
