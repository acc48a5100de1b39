// The bytes a client sends on one connection, read request after request the
// way the server's connections read them: the same bounded parser, the same
// head checks and body verdicts, over a stream that hands the bytes out in
// pieces of a size the input picks (so heads and chunks split anywhere).
// Whatever comes in, a request that is served must be framed one way only:
// one length or a lone chunked coding, one Host, an origin-form path, and a
// body within the route's limit that matches its announced length.
#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <string>

#include "byte_stream.hpp"
#include "fuzz_check.hpp"
#include "http/request_reading.hpp"
#include "http/transport_limits.hpp"

using quorvex::fuzz::ByteStream;
using quorvex::fuzz::expect;
namespace net = boost::asio;
namespace http = boost::beast::http;
namespace server = quorvex::server;

namespace {

// A route's body limit, small so that the fuzzer reaches it.
constexpr std::size_t kMaxBody = 4096;
// Requests read off one connection at most.
constexpr int kMaxRequests = 32;

void check_head(const server::Request& request, const server::RequestParser& parser) {
  const auto& headers = request.headers;
  expect(request.path.starts_with("/"), "a served target is not in origin form");
  expect(request.target.size() <= server::kMaxTargetBytes, "a target over the limit was served");
  expect(headers.count("Content-Length") <= 1, "a request with two lengths was served");
  expect(headers.count("Transfer-Encoding") <= 1, "a request with two codings was served");
  const bool chunked = headers.has("Transfer-Encoding");
  expect(!(chunked && headers.has("Content-Length")),
         "a request with a length and a coding was served");
  if (chunked) {
    expect(boost::beast::iequals(headers.get("Transfer-Encoding"), "chunked"),
           "a coding other than chunked was served");
    expect(parser.get().version() == 11, "chunked HTTP/1.0 was served");
  }
  const unsigned version = parser.get().version();
  expect(version == 10 || version == 11, "an unknown HTTP version was served");
  const std::size_t hosts = headers.count("Host");
  expect(version == 11 ? hosts == 1 : hosts <= 1, "a request without exactly one Host was served");
  for (const auto& [name, value] : headers.fields()) {
    expect(!name.empty(), "an empty field name was served");
    expect(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
           "a field value with a line break or NUL was served");
  }
  if (request.method == "GET" || request.method == "HEAD") {
    expect(
        !chunked && (headers.get("Content-Length").empty() || headers.get("Content-Length") == "0"),
        "a body on a GET or HEAD was served");
  }
}

// Reads one request; false when the connection ends after it.
bool serve_one(ByteStream& stream, boost::beast::flat_buffer& buffer) {
  server::RequestParser parser;
  server::bound_head(parser);
  boost::system::error_code error;
  http::read_header(stream, buffer, parser, error);
  server::Request request;
  const server::HeadVerdict head = server::judge_head(error, parser, request);
  if (head.outcome == server::HeadVerdict::Outcome::ended) return false;
  if (head.outcome == server::HeadVerdict::Outcome::refused) {
    expect(head.status == 400 || head.status == 414 || head.status == 431,
           "a head refused with an odd status");
    return false;
  }
  check_head(request, parser);
  if (server::announced_too_large(parser, kMaxBody)) return false;  // 413
  if (!parser.is_done()) {
    parser.body_limit(kMaxBody);
    http::read(stream, buffer, parser, error);
    const server::BodyVerdict body =
        server::judge_body(error, {static_cast<const char*>(buffer.data().data()), buffer.size()});
    if (body.outcome == server::BodyVerdict::Outcome::refused) {
      expect(body.status == 400 || body.status == 413 || body.status == 431,
             "a body refused with an odd status");
      return false;
    }
    if (body.outcome == server::BodyVerdict::Outcome::dropped) return false;
  }
  expect(buffer.size() <= server::kMaxUnreadRequestBytes, "the read buffer grew past its bound");
  const std::string& body = parser.get().body();
  expect(body.size() <= kMaxBody, "a body over the route's limit was read");
  const std::string length = request.header("Content-Length");
  if (!length.empty())
    expect(body.size() == std::stoull(length), "a body differs from its announced length");
  if (request.header("Transfer-Encoding").empty() && length.empty())
    expect(body.empty(), "a body without framing");
  return parser.keep_alive();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size: 0 hands everything out at once.
  const std::size_t piece = data[0] == 0 ? size : data[0];
  ByteStream stream(quorvex::fuzz::as_text(data + 1, size - 1), piece);
  boost::beast::flat_buffer buffer{server::kMaxUnreadRequestBytes};
  for (int served = 0; served < kMaxRequests && serve_one(stream, buffer); ++served) {
  }
  return 0;
}
