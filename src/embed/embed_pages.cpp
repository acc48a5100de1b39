/*
 * Packs a page-set folder into one blob and generates the sources that carry it, reusing stored
 * bytes from the last run where a file looks unchanged. embed_pages scans the folder, plan_reuse
 * matches it against the old manifest, compress_files handles the rest on several threads, and
 * assemble_blob joins old slices and new values. The file list, reuse plan, values, as_is flags
 * and manifest all share one index, so none may be reordered alone.
 */
#include "embed_pages.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// Plain ASCII ranges keep the answer independent of the locale. The name goes into both generated
// sources, so embed_pages checks it before it writes anything.
bool valid_symbol(std::string_view symbol) {
  if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) return false;
  return std::all_of(symbol.begin(), symbol.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

using PreviousEntries = std::map<std::string, ManifestEntry, std::less<>>;

// The previous run's entries by key, when its blob is still the one they describe.
PreviousEntries previous_entries(const std::vector<ManifestEntry>& manifest, const fs::path& blob) {
  // The blob must end exactly where the furthest entry does: entries at 0 with 100 bytes and at
  // 100 with 50 call for a file of 150 bytes.
  std::uint64_t end = 0;
  for (const auto& entry : manifest) end = std::max(end, entry.offset + entry.size);
  std::error_code error;
  // A missing blob sets `error` instead of throwing and counts as no previous run.
  if (manifest.empty() || fs::file_size(blob, error) != end || error) return {};
  PreviousEntries by_key;
  for (const auto& entry : manifest) by_key.emplace(entry.key, entry);
  return by_key;
}

std::string read_slice(std::ifstream& blob, const ManifestEntry& entry) {
  std::string bytes(entry.size, '\0');
  blob.seekg(static_cast<std::streamoff>(entry.offset));
  blob.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A blob that did not open or ends too early fails here, so a short slice never gets into the
  // new blob.
  if (!blob) throw std::runtime_error("cannot read the previous blob");
  return bytes;
}

// The stored value of files[i] into values[i] for every i in `todo`, on all
// cores: Brotli, or the file as it is (as_is[i]; see stored_value).
void compress_files(const std::vector<PageFile>& files, std::vector<std::size_t> todo,
                    std::vector<std::string>& values, std::vector<std::uint8_t>& as_is) {
  if (todo.empty()) return;
  // Biggest first, so one large video does not start last and run alone.
  std::sort(todo.begin(), todo.end(),
            [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });
  // hardware_concurrency may return 0, hence the lower limit of 1; with 8 cores and 3 files, 3
  // threads start.
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), todo.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        // `next++` hands each position to one worker only. After a failure the others finish the
        // file in hand and take no more.
        for (std::size_t i; !failed && (i = next++) < todo.size();) {
          const PageFile& file = files[todo[i]];
          auto bytes = read_file(file.path);
          if (!bytes) throw std::runtime_error("cannot read " + file.path.string());
          StoredValue value = stored_value(std::move(*bytes));
          // Workers write different elements without a lock. That works because as_is holds whole
          // bytes; the packed bits of a std::vector<bool> would be a data race.
          as_is[todo[i]] = value.as_is ? std::uint8_t{1} : std::uint8_t{0};
          values[todo[i]] = std::move(value.bytes);
        }
      } catch (...) {
        // An exception leaving a thread's function would end the process, so each worker parks its
        // own here.
        errors[w] = std::current_exception();
        failed = true;
      }
    });
  }
  // All threads are joined before anything is rethrown, since they use this function's locals.
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// Which files can take their compressed bytes from the previous blob (same
// key, size and time stamp) and which must be compressed again.
struct ReusePlan {
  std::vector<std::optional<ManifestEntry>> reusable;  // by file index
  std::vector<std::size_t> to_compress;
};

// Puts each file index in exactly one place: an entry in `reusable` or a number in `to_compress`.
// A time stamp that differs in either direction means compressing again.
ReusePlan plan_reuse(const std::vector<PageFile>& files, const PreviousEntries& previous) {
  ReusePlan plan;
  plan.reusable.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto old = previous.find(files[i].key);
    if (old != previous.end() && old->second.source_size == files[i].size &&
        old->second.source_modified == files[i].modified) {
      plan.reusable[i] = old->second;
    } else {
      plan.to_compress.push_back(i);
    }
  }
  return plan;
}

// True when the folder is exactly what the previous blob holds, in the same layout.
bool nothing_changed(const std::vector<PageFile>& files, const ReusePlan& plan,
                     const PreviousEntries& previous) {
  // With nothing to compress, every file has an old entry, so the loop below may dereference each
  // one. The count then reveals deleted files: 3 old entries against 2 files is a change.
  if (!plan.to_compress.empty() || previous.size() != files.size()) return false;
  std::uint64_t offset = 0;
  for (const auto& entry : plan.reusable) {
    // Entries must follow each other without gaps in today's file order: sizes 100 and 50 need
    // offsets 0 and 100.
    if (entry->offset != offset) return false;
    offset += entry->size;
  }
  return true;
}

// The new blob's bytes, filling in offsets and sizes of `manifest`.
std::string assemble_blob(const ReusePlan& plan, std::vector<std::string> values,
                          const fs::path& previous_blob, std::vector<ManifestEntry>& manifest) {
  // May fail to open on a first run; that matters only if an entry is to be reused. The new blob
  // is built wholly in memory, so the caller can then replace this same file.
  std::ifstream old_blob(previous_blob, std::ios::binary);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (plan.reusable[i]) values[i] = read_slice(old_blob, *plan.reusable[i]);
    manifest[i].offset = offset;
    manifest[i].size = values[i].size();
    offset += values[i].size();
  }
  std::string blob;
  blob.reserve(offset);
  for (auto& value : values) {
    blob += value;
    std::string().swap(value);  // keeps the peak near one copy of the page set
  }
  return blob;
}

}  // namespace

EmbedReport embed_pages(const EmbedOptions& options) {
  if (!valid_symbol(options.symbol)) {
    throw std::runtime_error("symbol '" + options.symbol + "' is not a C identifier");
  }
  fs::create_directories(options.out_dir);
  // Absolute, so that pages.s names the blob whatever folder the assembler runs in.
  const fs::path blob_path = fs::absolute(options.out_dir / "pages.blob");
  const fs::path manifest_path = options.out_dir / "pages.manifest";

  const std::vector<PageFile> files = scan_pages(options.pages);
  const PreviousEntries previous = previous_entries(read_manifest(manifest_path), blob_path);
  const ReusePlan plan = plan_reuse(files, previous);

  EmbedReport report;
  report.files = files.size();
  report.compressed_now = plan.to_compress.size();

  std::vector<ManifestEntry> manifest;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    // A reused entry brings its offset, size and storage form along, which stand as they are if
    // the blob is not rebuilt. A new one has zeros until compression and assemble_blob fill them
    // in.
    manifest.push_back(plan.reusable[i].value_or(ManifestEntry{}));
    manifest.back().key = file.key;
    manifest.back().source_size = file.size;
    manifest.back().source_modified = file.modified;
    report.source_bytes += file.size;
  }

  // The exists test matters for an empty folder on a first run: nothing_changed is true there, yet
  // pages.blob must still be created.
  if (!fs::exists(blob_path) || !nothing_changed(files, plan, previous)) {
    std::vector<std::string> values(files.size());
    std::vector<std::uint8_t> as_is(files.size(), 0);
    compress_files(files, plan.to_compress, values, as_is);
    // Only newly compressed files take their flag from as_is; for reused ones as_is holds just its
    // initial 0, and the old manifest's flag must stay.
    for (const std::size_t i : plan.to_compress) manifest[i].stored_as_is = as_is[i] != 0;
    const std::string blob = assemble_blob(plan, std::move(values), blob_path, manifest);
    report.blob_written = write_if_changed(blob_path, blob);
  }

  std::vector<TableEntry> table;
  for (const auto& entry : manifest) {
    table.push_back({entry.key, entry.offset, entry.size, entry.stored_as_is});
    report.blob_bytes += entry.size;
  }
  write_if_changed(options.out_dir / "pages.s", assembler_source(options.symbol, blob_path));
  write_if_changed(options.out_dir / "pages_table.cpp",
                   table_source(options.symbol, table, report.blob_bytes));
  write_if_changed(manifest_path, manifest_text(manifest));  // last: it vouches for the blob
  return report;
}

}  // namespace quorvex::embed
