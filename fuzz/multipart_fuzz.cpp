// multipart/form-data as the form routes read it. The input's first byte picks
// the mode. Odd: the rest is a raw body under a fixed boundary, and whatever the
// parser makes of it, every part it returns has a name and holds bytes that
// stand in the body. Even: the rest is split at "\x01" into name, filename and
// content triples; those parts are framed the way a browser frames them, and
// the parser must give back exactly the parts that went in.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "http/multipart.hpp"

using quorvex::fuzz::expect;
using quorvex::server::FormPart;
using quorvex::server::parse_multipart;
using quorvex::server::Request;

namespace {

constexpr const char* kBoundary = "----quorvexFuzzBoundary7MA4YWxk";

Request form_request(std::string body) {
  Request request;
  request.method = "POST";
  request.target = request.path = "/api/forms/contact";
  request.headers.add("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
  request.body = std::move(body);
  return request;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// A name or file name as a browser writes it: no quote, no backslash (which the
// parser reads as an escape) and no control character.
bool plain_token(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

void parse_anything(std::string_view body) {
  const Request request = form_request(std::string(body));
  const auto parts = parse_multipart(request);
  if (!parts) return;
  for (const FormPart& part : *parts) {
    expect(!part.name.empty(), "a part without a name was accepted");
    expect(request.body.find(part.content) != std::string::npos,
           "a part's bytes are not in the body");
  }
}

void round_trip(std::string_view script) {
  const std::vector<std::string> fields = split(script, '\x01');
  std::vector<FormPart> sent;
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    FormPart part{fields[i], fields[i + 1], fields[i + 1].empty() ? "" : "application/octet-stream",
                  fields[i + 2]};
    if (part.name.empty() || !plain_token(part.name) || !plain_token(part.filename)) return;
    if (part.content.find(std::string("--") + kBoundary) != std::string::npos) return;
    sent.push_back(std::move(part));
  }
  if (sent.empty()) return;

  std::string body;
  for (const FormPart& part : sent) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
            part.name + "\"";
    if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"";
    body += "\r\n";
    if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + "\r\n";
    body += "\r\n" + part.content + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";

  const auto parts = parse_multipart(form_request(body));
  expect(parts.has_value(), "a well-framed form was refused");
  expect(parts->size() == sent.size(), "parts were lost or invented");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    expect((*parts)[i].name == sent[i].name, "a part's name changed");
    expect((*parts)[i].filename == sent[i].filename, "a part's file name changed");
    expect((*parts)[i].content == sent[i].content, "a part's bytes changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = quorvex::fuzz::as_text(data + 1, size - 1);
  if (data[0] & 1) {
    parse_anything(rest);
  } else {
    round_trip(rest);
  }
  return 0;
}
