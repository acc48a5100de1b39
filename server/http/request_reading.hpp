// What the connection decides while it reads one request: how the parser is
// bounded, whether a read head ends the connection, is refused (and with which
// status) or may be served, and what a body read comes to. Kept apart from the
// socket so that the same decisions can be driven from plain bytes.
#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Bounds the head and each chunk's extensions; the body stays unbounded
// until the route is known.
void bound_head(RequestParser& parser);

struct HeadVerdict {
  enum class Outcome {
    ended,    // closed, idle too long or the server stops: nothing to answer
    refused,  // answer `status` and close
    ready,    // the request's head is filled in
  };
  Outcome outcome = Outcome::ended;
  int status = 0;
};

// After the head read finished with `error`; fills in the head of `request`
// when it may be served.
HeadVerdict judge_head(const boost::system::error_code& error, const RequestParser& parser,
                       Request& request);

// Whether the announced length is already over the route's limit (413).
bool announced_too_large(const RequestParser& parser, std::size_t max_body);

struct BodyVerdict {
  enum class Outcome {
    read,     // the body is in the parser
    refused,  // answer `status` and close
    dropped,  // timed out or cut off: close without an answer
  };
  Outcome outcome = Outcome::read;
  int status = 0;
};

// After the body read (bounded by the route's limit) finished with `error`;
// `unread` is what the read left in the connection's buffer.
BodyVerdict judge_body(const boost::system::error_code& error, std::string_view unread);

// The status for a chunked body whose incomplete part, `unread`, filled the
// read buffer: 431 in the trailer section (after the last chunk's line),
// 400 in a chunk-size line (endless digits or extensions).
int unfinished_chunk_part_status(std::string_view unread);

}  // namespace quorvex::server
