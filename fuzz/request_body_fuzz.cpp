// Reading request bodies under a size limit, plain and multipart, as the
// server's body reader hands them over: the input is a script of reads. Each
// step's first byte says what comes (odd: a part header whose name is the
// next few bytes; even: a chunk of bytes), its second byte how many bytes.
// Whatever the script, the result is complete with every byte kept, too large
// only past the limit, or failed, and the limit is never exceeded.
#include <string>
#include <vector>

#include <httplib.h>

#include "fuzz_check.hpp"
#include "proxy/request_body.hpp"

using quorvex::fuzz::expect;
using quorvex::server::BodyRead;
using quorvex::server::FormPart;

namespace {

struct Step {
  bool header = false;
  std::string bytes;
};

std::vector<Step> read_script(std::string_view input) {
  std::vector<Step> steps;
  while (input.size() >= 2) {
    const auto op = static_cast<unsigned char>(input[0]);
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[1]),
                                                      input.size() - 2);
    steps.push_back({(op & 1) != 0, std::string(input.substr(2, length))});
    input.remove_prefix(2 + length);
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t max_bytes = data[0];
  const std::vector<Step> steps = read_script(quorvex::fuzz::as_text(data + 1, size - 1));

  std::size_t chunk_bytes = 0;
  for (const Step& step : steps) {
    if (!step.header) chunk_bytes += step.bytes.size();
  }

  const httplib::ContentReader reader(
      [&](httplib::ContentReceiver receive) {
        for (const Step& step : steps) {
          if (step.header) continue;
          if (!receive(step.bytes.data(), step.bytes.size())) return false;
        }
        return true;
      },
      [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receive) {
        for (const Step& step : steps) {
          const bool more = step.header
                                ? header(httplib::MultipartFormData{step.bytes, {}, "f.txt", "text/plain"})
                                : receive(step.bytes.data(), step.bytes.size());
          if (!more) return false;
        }
        return true;
      });

  std::string body;
  const BodyRead plain = quorvex::server::read_body(reader, max_bytes, body);
  expect(body.size() <= max_bytes, "the plain body outgrew its limit");
  expect((plain == BodyRead::too_large) == (chunk_bytes > max_bytes), "too large when it is not");
  if (plain == BodyRead::complete) expect(body.size() == chunk_bytes, "plain bytes were lost");

  std::vector<FormPart> parts;
  const BodyRead form = quorvex::server::read_form(reader, max_bytes, parts);
  std::size_t kept = 0;
  for (const FormPart& part : parts) kept += part.content.size();
  expect(kept <= max_bytes, "the form outgrew its limit");
  if (form == BodyRead::complete) expect(kept == chunk_bytes, "form bytes were lost");
  if (form == BodyRead::too_large) expect(chunk_bytes > max_bytes, "too large when it is not");
  return 0;
}
