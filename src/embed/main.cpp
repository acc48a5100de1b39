// quorvex-embed: compresses a page-set folder into a blob that the build
// links into an executable, with the lookup table over it.
//
//   quorvex-embed --pages DIR --out DIR --symbol NAME
#include <cstdio>
#include <exception>
#include <string_view>

#include "embed_pages.hpp"

namespace {

constexpr const char* kUsage = "usage: quorvex-embed --pages DIR --out DIR --symbol NAME\n";

}  // namespace

// The exit status tells the build what happened: 2 for a bad command line, 1 for a run that
// failed, 0 for success, including a run that had nothing to rewrite.
int main(int argc, char** argv) {
  quorvex::embed::EmbedOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Each option takes a value, so a last argument without one is refused before its name is
    // checked: a lone `--help` is reported as needing a value.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "quorvex-embed: %s needs a value\n%s", argv[i], kUsage);
      return 2;
    }
    // Steps onto the value, so the loop's own increment lands on the next flag and the name is
    // then at `argv[i - 1]`. A repeated option keeps its last value.
    const char* value = argv[++i];
    if (flag == "--pages") {
      options.pages = value;
    } else if (flag == "--out") {
      options.out_dir = value;
    } else if (flag == "--symbol") {
      options.symbol = value;
    } else {
      std::fprintf(stderr, "quorvex-embed: unknown option %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
  }
  if (options.pages.empty() || options.out_dir.empty() || options.symbol.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const auto report = quorvex::embed::embed_pages(options);
    // An unchanged page set prints nothing, which keeps incremental builds quiet.
    if (report.compressed_now > 0 || report.blob_written) {
      std::printf("quorvex-embed: %zu files, %llu bytes -> %llu compressed (%zu compressed now)\n",
                  report.files, static_cast<unsigned long long>(report.source_bytes),
                  static_cast<unsigned long long>(report.blob_bytes), report.compressed_now);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvex-embed: %s\n", error.what());
    return 1;
  }
  return 0;
}
