// A chunked request body (sizes with leading zeros, extensions, trailers, or
// parts that never end) read the way the server's connections read it: the
// bounded read buffer, the bounded parser, the body verdict. The first byte
// picks how the bytes are cut into reads. However they are cut, the body is
// read or refused alike and the body read is the same, the buffer never grows
// past its bound, and a refusal is 400, 413 or 431.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <string>

#include "byte_stream.hpp"
#include "fuzz_check.hpp"
#include "http/request_reading.hpp"
#include "http/transport_limits.hpp"

using quorvex::fuzz::ByteStream;
using quorvex::fuzz::expect;
namespace http = boost::beast::http;
namespace server = quorvex::server;

namespace {

// A route's body limit, small so that the fuzzer reaches it.
constexpr std::size_t kMaxBody = 4096;

const std::string kHead =
    "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Read {
  server::BodyVerdict::Outcome outcome;
  int status = 0;
  std::string body;
};

Read read_body(std::string_view bytes, std::size_t piece) {
  const std::string connection = kHead + std::string(bytes);
  ByteStream stream(connection, piece);
  boost::beast::flat_buffer buffer{server::kMaxUnreadRequestBytes};
  server::RequestParser parser;
  server::bound_head(parser);
  boost::system::error_code error;
  http::read_header(stream, buffer, parser, error);
  expect(!error, "the fixed head was not read");
  parser.body_limit(kMaxBody);
  http::read(stream, buffer, parser, error);
  expect(buffer.size() <= server::kMaxUnreadRequestBytes, "the read buffer grew past its bound");
  const server::BodyVerdict verdict =
      server::judge_body(error, {static_cast<const char*>(buffer.data().data()), buffer.size()});
  Read read{verdict.outcome, verdict.status, {}};
  if (verdict.outcome == server::BodyVerdict::Outcome::read) read.body = parser.get().body();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 61;
  const std::string_view body = quorvex::fuzz::as_text(data + 1, size - 1);
  const Read whole = read_body(body, body.size() + kHead.size());
  const Read in_pieces = read_body(body, piece);
  // How a refusal is worded may depend on the cut (the parser reads a broken
  // quoted extension up to what it has); whether the body is read may not.
  const auto read = server::BodyVerdict::Outcome::read;
  expect((whole.outcome == read) == (in_pieces.outcome == read),
         "whether the body is read depends on how it was cut");
  expect(whole.body == in_pieces.body, "the body depends on how it was cut");
  if (whole.outcome == server::BodyVerdict::Outcome::refused) {
    expect(whole.status == 400 || whole.status == 413 || whole.status == 431,
           "a chunked body refused with an odd status");
  }
  expect(whole.body.size() <= kMaxBody, "a body over the route's limit was read");
  return 0;
}
