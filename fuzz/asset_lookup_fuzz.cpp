// The asset lookup over the test page set on disk: any request path or URL
// answers from one of the four candidate keys of its decoded path, with the
// bytes that key holds and a content type, or says which path was missing.
#include <algorithm>
#include <array>
#include <string>

#include "fuzz_check.hpp"
#include "store/asset_store.hpp"
#include "store/directory_assets.hpp"

using quorvex::fuzz::expect;

namespace {

const quorvex::store::DirectoryAssets& fixture_pages() {
  static const quorvex::store::DirectoryAssets pages(QUORVEX_FUZZ_PAGES_DIR);
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = quorvex::fuzz::as_text(data, size);
  const auto& pages = fixture_pages();

  std::size_t log_lines = 0;
  const auto result =
      quorvex::store::lookup_path(pages, path, [&](std::string_view) { ++log_lines; });
  // P may be empty: "//" decodes to "/", which is not empty, and loses its
  // leading "/" afterwards; the last candidate still answers it.
  const std::string& p = result.normalized_path;
  if (result.found) {
    const std::array<std::string, 4> candidates = {"/" + p, "/" + p + ".html",
                                                   "/" + p + "/index.html", "/index.html"};
    const auto position = std::find(candidates.begin(), candidates.end(), result.key);
    expect(position != candidates.end(), "answered from a key that is no candidate");
    expect(log_lines == static_cast<std::size_t>(position - candidates.begin()),
           "one log line per candidate that missed");
    expect(pages.load(result.key) == result.body, "answer differs from the key's bytes");
    expect(!result.content_type.empty(), "answer without a content type");
  }

  const auto answer = quorvex::store::answer_request(pages, path, "quorvex://localhost");
  expect(answer.status == 200 || answer.status == 500, "unexpected status");
  const bool typed = std::any_of(answer.headers.begin(), answer.headers.end(),
                                 [](const auto& header) { return header.first == "Content-Type"; });
  expect(typed, "answer without Content-Type");
  return 0;
}
