// Upload typing by content: any bytes are one kind or none, each kind has an
// extension and a type, and a PDF, PNG or JPEG is told by its first bytes alone.
#include <string>

#include "forms/upload_types.hpp"
#include "fuzz_check.hpp"

using quorvex::fuzz::expect;
using quorvex::server::FileKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = quorvex::fuzz::as_text(data, size);
  const auto kind = quorvex::server::detect_file_kind(bytes);
  if (!kind) return 0;
  expect(!quorvex::server::file_extension(*kind).empty(), "a kind without an extension");
  expect(quorvex::server::mime_type(*kind).find('/') != std::string_view::npos,
         "a kind without a MIME type");
  if (*kind == FileKind::pdf || *kind == FileKind::png || *kind == FileKind::jpeg) {
    const std::string longer = std::string(bytes) + "trailing bytes";
    expect(quorvex::server::detect_file_kind(longer) == kind, "trailing bytes changed the kind");
  }
  return 0;
}
