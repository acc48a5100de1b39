// Measures the embedded asset store against references taken in the same run:
//  - answering every entry (lookup + Brotli decompression through the store's
//    4096-byte buffers) against `brotli -d` decompressing the same bytes;
//  - the size of this executable against the compressed page set it carries;
//  - the time until the first piece of a 5 MB script is ready to send (the
//    server sends it while it decodes the rest) against decoding it whole,
//    and the same for the shell's page-scheme answer.
//
//   quorvex-store-bench SCRATCH_DIR   (bench/store/run passes bench/out/scratch)
//
// `brotli -d` writes its output to files in SCRATCH_DIR (page cache), the store
// into memory; both hold the whole decompressed set once per round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_store.hpp"
#include "embedded_assets.hpp"
#include "embedded_pages.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvex::store::EmbeddedAssets;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program (no shell involved) with its output thrown away; returns its exit status.
int run_quietly(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("lost " + args[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quorvex-store-bench SCRATCH_DIR\n", stderr);
    return 2;
  }
  try {
    const auto& assets = dynamic_cast<const EmbeddedAssets&>(quorvex::store::embedded_pages());
    const fs::path scratch = argv[1];
    fs::create_directories(scratch);

    // The same compressed values as files, for the reference decoder. One
    // process decodes them all (each "N.br" into "N"), so start-up cost is paid once.
    std::vector<std::string> brotli_args{"brotli", "-d", "-f", "-k"};
    std::vector<fs::path> brotli_outputs;
    std::uint64_t compressed_bytes = 0, plain_bytes = 0;
    int index = 0;
    // Media stored as they are take no decoding: both sides skip them.
    std::size_t stored_as_is = 0;
    std::uint64_t stored_bytes = 0;  // everything the blob holds
    for (const auto& entry : assets.entries()) {
      stored_bytes += entry.size;
      if (entry.stored_as_is) {
        ++stored_as_is;
        continue;
      }
      const auto value = assets.compressed(entry.key);
      if (!value) throw std::runtime_error("entry outside the blob: " + std::string(entry.key));
      compressed_bytes += value->size();
      const fs::path file = scratch / (std::to_string(index++) + ".br");
      std::ofstream(file, std::ios::binary)
          .write(value->data(), static_cast<std::streamsize>(value->size()));
      brotli_args.push_back(file.string());
      brotli_outputs.push_back(fs::path(file).replace_extension());
    }

    double store_best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      plain_bytes = 0;
      const auto start = Clock::now();
      for (const auto& entry : assets.entries()) {
        if (entry.stored_as_is) continue;
        const auto result = quorvex::store::lookup_path(assets, entry.key);
        if (!result.found) throw std::runtime_error("cannot answer " + std::string(entry.key));
        plain_bytes += result.body.size();
      }
      store_best = std::min(store_best, seconds_since(start));
    }

    double brotli_best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = Clock::now();
      if (run_quietly(brotli_args) != 0) throw std::runtime_error("brotli -d failed");
      brotli_best = std::min(brotli_best, seconds_since(start));
      std::uint64_t decoded = 0;
      for (const auto& output : brotli_outputs) {
        decoded += fs::file_size(output);
        fs::remove(output);
      }
      if (decoded != plain_bytes) throw std::runtime_error("brotli -d gave other sizes");
    }

    constexpr int kLookups = 1'000'000;
    const auto lookup_start = Clock::now();
    std::size_t found = 0;
    for (int i = 0; i < kLookups; ++i) {
      found += assets.compressed(assets.entries()[i % assets.entries().size()].key).has_value();
    }
    const double lookup_ns = seconds_since(lookup_start) * 1e9 / kLookups;

    // The large script: ready to send after its first piece, against whole.
    constexpr std::string_view kBundle = "/assets/js/bundle_5mb.js";
    double first_piece_best = 1e9, whole_best = 1e9;
    std::size_t bundle_bytes = 0;
    for (int round = 0; round < kRounds * 4; ++round) {
      auto start = Clock::now();
      const auto started = quorvex::store::lookup_path_in_place(assets, kBundle);
      first_piece_best = std::min(first_piece_best, seconds_since(start));
      if (!started.found || started.rest == nullptr || started.body.empty()) {
        throw std::runtime_error("the 5 MB script is not decoded while it is sent");
      }
      start = Clock::now();
      const auto whole = quorvex::store::lookup_path(assets, kBundle);
      whole_best = std::min(whole_best, seconds_since(start));
      bundle_bytes = whole.body.size();
      if (bundle_bytes < (5u << 20) || !whole.body.starts_with(started.body)) {
        throw std::runtime_error("the 5 MB script decodes to something else");
      }
    }

    // The same through the shell's page scheme: its answer is handed to WebKit
    // when its first piece is ready, against one that holds the whole file.
    constexpr std::string_view kOrigin = "quorvex://localhost";
    const std::string bundle_url = std::string(kOrigin) + std::string(kBundle);
    double scheme_first_best = 1e9, scheme_whole_best = 1e9;
    for (int round = 0; round < kRounds * 4; ++round) {
      auto start = Clock::now();
      const auto streamed = quorvex::store::answer_request(
          assets, bundle_url, kOrigin, {}, quorvex::store::BodyDecoding::while_read);
      scheme_first_best = std::min(scheme_first_best, seconds_since(start));
      if (streamed.status != 200 || streamed.rest == nullptr) {
        throw std::runtime_error("the page scheme does not decode the 5 MB script as it is read");
      }
      start = Clock::now();
      const auto whole = quorvex::store::answer_request(assets, bundle_url, kOrigin);
      scheme_whole_best = std::min(scheme_whole_best, seconds_since(start));
      if (whole.body.size() != bundle_bytes || !whole.body.starts_with(streamed.body)) {
        throw std::runtime_error("the page scheme's 5 MB script decodes to something else");
      }
    }

    const auto executable_bytes = fs::file_size("/proc/self/exe");
    const double mb = 1e6;
    std::printf("page set: %zu files (%zu more stored as they are), %.1f MB, %.1f MB compressed\n",
                assets.entries().size() - stored_as_is, stored_as_is, plain_bytes / mb,
                compressed_bytes / mb);
    if (stored_as_is == 0) throw std::runtime_error("no medium is stored as it is");
    std::printf("store answering every file:  %.3f s  (%.0f MB/s)\n", store_best,
                plain_bytes / mb / store_best);
    std::printf("brotli -d on the same bytes: %.3f s  (%.0f MB/s)\n", brotli_best,
                plain_bytes / mb / brotli_best);
    std::printf("ratio store / brotli -d throughput: %.2f\n", brotli_best / store_best);
    std::printf("key lookup alone: %.0f ns (%zu of %d found)\n", lookup_ns, found, kLookups);
    std::printf("5 MB script (%zu bytes): first piece ready %.3f ms, whole decode %.3f ms\n",
                bundle_bytes, first_piece_best * 1e3, whole_best * 1e3);
    std::printf("ratio time to first byte / full decode: %.3f\n", first_piece_best / whole_best);
    std::printf(
        "the shell's page scheme: answer handed to WebKit after %.3f ms, whole %.3f ms: ratio "
        "%.3f\n",
        scheme_first_best * 1e3, scheme_whole_best * 1e3, scheme_first_best / scheme_whole_best);
    std::printf("executable: %.1f MB; ratio executable / stored page set: %.3f\n",
                executable_bytes / mb, static_cast<double>(executable_bytes) / stored_bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvex-store-bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
