#include "embed_pages.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "codegen.hpp"
#include "compress.hpp"
#include "manifest.hpp"
#include "output_file.hpp"
#include "page_scan.hpp"

namespace quorvex::embed {
namespace fs = std::filesystem;
namespace {

bool valid_symbol(std::string_view symbol) {
  if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) return false;
  return std::all_of(symbol.begin(), symbol.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// The previous run's entries by key, when its blob is still the one they describe.
std::map<std::string, ManifestEntry, std::less<>> previous_entries(
    const std::vector<ManifestEntry>& manifest, const fs::path& blob) {
  std::uint64_t end = 0;
  for (const auto& entry : manifest) end = std::max(end, entry.offset + entry.size);
  std::error_code error;
  if (manifest.empty() || fs::file_size(blob, error) != end || error) return {};
  std::map<std::string, ManifestEntry, std::less<>> by_key;
  for (const auto& entry : manifest) by_key.emplace(entry.key, entry);
  return by_key;
}

std::string read_slice(std::ifstream& blob, const ManifestEntry& entry) {
  std::string bytes(entry.size, '\0');
  blob.seekg(static_cast<std::streamoff>(entry.offset));
  blob.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!blob) throw std::runtime_error("cannot read the previous blob");
  return bytes;
}

// Compresses files[i] into values[i] for every i in `todo`, on all cores.
void compress_files(const std::vector<PageFile>& files, std::vector<std::size_t> todo,
                    std::vector<std::string>& values) {
  // Biggest first, so one large video does not start last and run alone.
  std::sort(todo.begin(), todo.end(),
            [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), todo.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        for (std::size_t i; !failed && (i = next++) < todo.size();) {
          const PageFile& file = files[todo[i]];
          const auto bytes = read_file(file.path);
          if (!bytes) throw std::runtime_error("cannot read " + file.path.string());
          values[todo[i]] = brotli_compress(*bytes, quality_for(*bytes));
        }
      } catch (...) {
        errors[w] = std::current_exception();
        failed = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace

EmbedReport embed_pages(const EmbedOptions& options) {
  if (!valid_symbol(options.symbol)) {
    throw std::runtime_error("symbol '" + options.symbol + "' is not a C identifier");
  }
  fs::create_directories(options.out_dir);
  const fs::path blob_path = fs::absolute(options.out_dir / "pages.blob");
  const fs::path manifest_path = options.out_dir / "pages.manifest";

  const std::vector<PageFile> files = scan_pages(options.pages);
  const auto previous = previous_entries(read_manifest(manifest_path), blob_path);

  // Reuse what the previous run compressed from the same file state.
  std::vector<std::string> values(files.size());
  std::vector<std::optional<ManifestEntry>> reusable(files.size());
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto old = previous.find(files[i].key);
    if (old != previous.end() && old->second.source_size == files[i].size &&
        old->second.source_modified == files[i].modified) {
      reusable[i] = old->second;
    } else {
      todo.push_back(i);
    }
  }

  EmbedReport report;
  report.files = files.size();
  report.compressed_now = todo.size();

  std::vector<ManifestEntry> manifest;
  std::vector<TableEntry> table;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint64_t size = reusable[i] ? reusable[i]->size : 0;  // fixed below when compressed
    manifest.push_back({files[i].key, files[i].size, files[i].modified, offset, size});
    offset += size;
    report.source_bytes += files[i].size;
  }

  const bool unchanged = fs::exists(blob_path) && todo.empty() && previous.size() == files.size() &&
                         std::all_of(manifest.begin(), manifest.end(), [&](const auto& entry) {
                           return previous.find(entry.key)->second == entry;
                         });
  if (!unchanged) {
    if (!todo.empty()) compress_files(files, todo, values);
    std::ifstream old_blob(blob_path, std::ios::binary);
    std::string blob;
    offset = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (reusable[i]) values[i] = read_slice(old_blob, *reusable[i]);
      manifest[i].offset = offset;
      manifest[i].size = values[i].size();
      offset += values[i].size();
    }
    blob.reserve(offset);
    for (auto& value : values) {
      blob += value;
      std::string().swap(value);  // keep the peak near one copy of the page set
    }
    old_blob.close();
    report.blob_written = write_if_changed(blob_path, blob);
  }

  for (const auto& entry : manifest) {
    table.push_back({entry.key, entry.offset, entry.size});
    report.blob_bytes = std::max(report.blob_bytes, entry.offset + entry.size);
  }
  write_if_changed(options.out_dir / "pages.s", assembler_source(options.symbol, blob_path));
  write_if_changed(options.out_dir / "pages_table.cpp",
                   table_source(options.symbol, table, report.blob_bytes));
  write_if_changed(manifest_path, manifest_text(manifest));
  return report;
}

}  // namespace quorvex::embed
