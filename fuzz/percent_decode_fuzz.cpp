// Percent-decoding of request paths: whatever the bytes, the result is valid
// UTF-8, cleaning it again changes nothing, and text without "%" decodes to
// its own cleaned form.
#include "core/text.hpp"
#include "fuzz_check.hpp"
#include "store/percent_decode.hpp"

using quorvex::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = quorvex::fuzz::as_text(data, size);

  const std::string decoded = quorvex::store::percent_decode_utf8(input);
  expect(quorvex::server::utf8_length(decoded).has_value(), "decoded path is not valid UTF-8");
  expect(quorvex::store::utf8_lossy(decoded) == decoded, "decoded path changes when cleaned");

  const std::string cleaned = quorvex::store::utf8_lossy(input);
  expect(quorvex::server::utf8_length(cleaned).has_value(), "cleaned bytes are not valid UTF-8");
  if (quorvex::server::utf8_length(input)) expect(cleaned == input, "valid UTF-8 was changed");
  if (input.find('%') == std::string_view::npos) {
    expect(decoded == cleaned, "a path without escapes decodes differently from its cleaned form");
  }
  return 0;
}
