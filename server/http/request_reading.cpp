/*
 * Translates parser errors and head contents into an outcome for the connection, with a status
 * where an answer is due. bound_head() has to run before the head is read, and judge_head() then
 * sorts out the result. A body can fail the route's limit by its announced length or, while it is
 * read, by the parser's body_limit error. The functions work on the parser, error codes and plain
 * bytes, not on a socket.
 */
#include "http/request_reading.hpp"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <string>

#include "http/request_checks.hpp"
#include "http/transport_limits.hpp"

namespace quorvex::server {
namespace http = boost::beast::http;
namespace net = boost::asio;
using boost::system::error_code;

void bound_head(RequestParser& parser) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  // Without this, Beast's default limit for request bodies would apply before the route's own is
  // known.
  parser.body_limit(boost::none);
  // The parser keeps a reference to its callback: this one lives as long as the program.
  static auto check_extensions = [](std::uint64_t, std::string_view extensions, error_code& error) {
    if (extensions.size() > kMaxChunkExtensionBytes) error = http::error::bad_chunk_extension;
  };
  parser.on_chunk_header(check_extensions);
}

namespace {

bool connection_over(const error_code& error) {
  return error == http::error::end_of_stream || error == net::error::eof ||
         error == boost::beast::error::timeout || error == net::error::operation_aborted ||
         error == net::error::connection_reset;
}

void fill_head(const http::request_header<>& head, Request& request) {
  request.method = std::string(head.method_string());
  // The dereference relies on head_fault() having passed, as its last rule requires origin_form()
  // to give a value.
  request.target = *origin_form(head.target());
  const auto question = request.target.find('?');
  // Only the first question mark splits: "/a?b=1?c" gives path "/a" and query "b=1?c". Without
  // one, the whole target is the path.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  for (const auto& field : head) {
    request.headers.add(std::string(field.name_string()), std::string(field.value()));
  }
}

}  // namespace

HeadVerdict judge_head(const error_code& error, const RequestParser& parser, Request& request) {
  using Outcome = HeadVerdict::Outcome;
  // Tested first because these are errors too and would otherwise be answered with 400.
  if (connection_over(error)) return {Outcome::ended};
  if (error) return {Outcome::refused, error == http::error::header_limit ? 431 : 400};
  const auto& head = parser.get();
  if (head.target().size() > kMaxTargetBytes) return {Outcome::refused, 414};
  if (head_fault(head)) return {Outcome::refused, 400};
  fill_head(head, request);
  return {Outcome::ready};
}

bool announced_too_large(const RequestParser& parser, std::size_t max_body) {
  // A chunked body announces no length, so it gives false here and is left to the 413 in
  // judge_body().
  return parser.content_length() && *parser.content_length() > max_body;
}

int unfinished_chunk_part_status(std::string_view unread) {
  if (unread.starts_with("\r\n")) unread.remove_prefix(2);  // the end of the previous chunk
  const std::size_t line_end = unread.find("\r\n");
  if (line_end == std::string_view::npos) return 400;  // the chunk line itself never ends
  const std::string_view line = unread.substr(0, line_end);
  // For "0\r\nX-A: 1" the size is "0", so the trailers filled the buffer: 431. For "5;x\r\nab" it
  // is "5": 400.
  const std::string_view size = line.substr(0, line.find(';'));
  const bool last_chunk = !size.empty() && size.find_first_not_of('0') == std::string_view::npos;
  return last_chunk ? 431 : 400;
}

BodyVerdict judge_body(const error_code& error, std::string_view unread) {
  using Outcome = BodyVerdict::Outcome;
  if (!error) return {Outcome::read};
  if (error == http::error::buffer_overflow) {
    return {Outcome::refused, unfinished_chunk_part_status(unread)};
  }
  if (error == http::error::body_limit) return {Outcome::refused, 413};
  if (error == boost::beast::error::timeout || error == net::error::eof ||
      error == http::error::partial_message) {
    return {Outcome::dropped};
  }
  return {Outcome::refused, 400};
}

}  // namespace quorvex::server
