// Content typing: the first line is the requested path, the rest the file's
// bytes. The answer is always a type; a signature wins over the extension
// (except for ".svg"), and a type never depends on bytes past the signature.
#include <string>

#include "fuzz_check.hpp"
#include "store/content_type.hpp"

using quorvex::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [path, body] = quorvex::fuzz::first_line(quorvex::fuzz::as_text(data, size));

  const auto by_signature = quorvex::store::type_by_signature(body);
  const std::string_view by_extension = quorvex::store::type_by_extension(path);
  const std::string_view chosen = quorvex::store::content_type_for(path, body);
  expect(!by_extension.empty() && !chosen.empty(), "empty content type");
  if (path.ends_with(".svg")) {
    expect(chosen == by_extension, "an .svg path is typed by its extension");
  } else if (by_signature) {
    expect(chosen == *by_signature, "a known signature wins over the extension");
  } else {
    expect(chosen == by_extension, "without a signature the extension decides");
  }
  if (by_signature) {
    // Longer bodies keep the type their first bytes announced.
    const std::string longer = std::string(body) + std::string(64, '\0');
    expect(quorvex::store::type_by_signature(longer) == by_signature,
           "trailing bytes changed a signature's type");
  }
  return 0;
}
