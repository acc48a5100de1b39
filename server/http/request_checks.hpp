// The strict reading of a request head. Anything a front proxy and this server
// could frame differently (request smuggling) or that no honest client sends is
// refused with 400 and a closed connection.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <optional>
#include <string>

namespace quorvex::server {

// Why the head must be refused, for the server log; nothing when it is sound.
std::optional<std::string> head_fault(
    const boost::beast::http::request_header<boost::beast::http::fields>& head);

// The target in origin form ("/path?query"): an absolute-form target
// ("http://host/path") loses its scheme and authority. Nothing for other forms.
std::optional<std::string> origin_form(std::string_view target);

}  // namespace quorvex::server
