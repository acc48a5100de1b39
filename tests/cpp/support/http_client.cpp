/*
 * A small blocking HTTP client over Boost.Beast, for plain and TLS connections. The get, options
 * and post helpers end in send, which opens a fresh connection and hands it to exchange; form and
 * multipart bodies are built first and go through post. Failures are not thrown by send but show
 * as status 0 or an incomplete answer.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

namespace quorvex::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Keeps the unreserved characters and writes other bytes as % and two hex digits, so a space
// becomes %20, not +.
std::string form_escape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and the shift below must give an
  // index from 0 to 15.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Works on both stream types. What arrived before an error is kept, so a test can examine a
// broken-off answer.
template <typename Stream>
ClientAnswer exchange(Stream& stream, const ClientRequest& asked, const std::string& host) {
  http::request<http::string_body> request{http::string_to_verb(asked.method), asked.path, 11};
  request.set(http::field::host, host);
  // insert keeps repeated header names, where set would replace the earlier one.
  for (const auto& [name, value] : asked.headers) request.insert(name, value);
  if (!asked.content_type.empty()) request.set(http::field::content_type, asked.content_type);
  request.body() = asked.body;
  // Sets the length header; a POST gets one even with an empty body, while a bodiless GET goes
  // without.
  if (!asked.body.empty() || asked.method == "POST") request.prepare_payload();
  request.keep_alive(false);

  ClientAnswer answer;
  beast::error_code error;
  http::write(stream, request, error);
  if (error) return answer;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast's default limits would reject very large answers.
  parser.body_limit(boost::none);
  parser.header_limit(1024 * 1024);
  while (!parser.is_done()) {
    // Returns after each piece instead of the whole message, so keep_reading can watch a stream
    // grow.
    http::read_some(stream, buffer, parser, error);
    // Runs once, as soon as the headers are in; the status is no longer 0 afterwards.
    if (parser.is_header_done() && answer.status == 0) {
      answer.status = static_cast<int>(parser.get().result_int());
      for (const auto& field : parser.get()) {
        answer.headers.emplace(std::string(field.name_string()), std::string(field.value()));
      }
    }
    if (error) break;
    // The callback sees the whole body so far, not just the new piece, and returning false stops
    // reading.
    if (asked.keep_reading && parser.is_header_done() && !asked.keep_reading(parser.get().body())) {
      break;
    }
  }
  answer.complete = parser.is_done();
  answer.body = parser.get().body();
  return answer;
}

}  // namespace

HttpClient::HttpClient(std::string host, int port, bool tls)
    : host_(std::move(host)), port_(port), tls_(tls) {}

ClientAnswer HttpClient::send(const ClientRequest& request) const {
  try {
    net::io_context io;
    beast::tcp_stream socket(io);
    tcp::resolver resolver(io);
    socket.expires_after(timeout_);
    socket.connect(resolver.resolve(host_, std::to_string(port_)));
    socket.socket().set_option(tcp::no_delay(true));
    const std::string host = host_ + ":" + std::to_string(port_);
    if (!tls_) {
      socket.expires_after(timeout_);
      return exchange(socket, request, host);
    }
    net::ssl::context context(net::ssl::context::tls_client);
    context.set_verify_mode(net::ssl::verify_none);  // the tests' own certificate
    // The socket moves into the TLS stream, so it is reached through get_lowest_layer from here
    // on.
    beast::ssl_stream<beast::tcp_stream> secure(std::move(socket), context);
    beast::get_lowest_layer(secure).expires_after(timeout_);
    secure.handshake(net::ssl::stream_base::client);
    return exchange(secure, request, host);
  } catch (const std::exception&) {
    // Failed name lookup, connection or handshake all give an empty answer with status 0.
    return {};
  }
}

ClientAnswer HttpClient::get(const std::string& path, const Headers& headers) const {
  return send({"GET", path, headers, "", "", {}});
}

ClientAnswer HttpClient::options(const std::string& path, const Headers& headers) const {
  return send({"OPTIONS", path, headers, "", "", {}});
}

ClientAnswer HttpClient::post(const std::string& path, const Headers& headers,
                              const std::string& body, const std::string& content_type) const {
  return send({"POST", path, headers, body, content_type, {}});
}

// The boundary is fixed, so no part's content may contain it. The line break after each content
// belongs to the next delimiter, and the last delimiter ends in two extra dashes.
ClientAnswer HttpClient::post_multipart(const std::string& path, const Headers& headers,
                                        const std::vector<FilePart>& parts) const {
  const std::string boundary = "----quorvex-test-boundary-7f3a9c";
  std::string body;
  for (const FilePart& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"";
    body += "\r\n";
    if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + "\r\n";
    body += "\r\n" + part.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return post(path, headers, body, "multipart/form-data; boundary=" + boundary);
}

// Escaping both sides keeps separators inside values apart from real ones: a field a with value
// 1&2 is sent as a=1%262.
ClientAnswer HttpClient::post_form(const std::string& path, const Params& fields) const {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += (body.empty() ? "" : "&") + form_escape(name) + "=" + form_escape(value);
  }
  return post(path, {}, body, "application/x-www-form-urlencoded");
}

}  // namespace quorvex::testing
