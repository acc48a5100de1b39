// Small text checks for values that come from requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::server {

// Number of characters (code points) of valid UTF-8; nothing for invalid UTF-8.
std::optional<std::size_t> utf8_length(std::string_view text);

// Contains a control character (C0, DEL), which no name or address may hold.
bool has_control_character(std::string_view text);
// As above, but line breaks and tabs are allowed (multi-line fields).
bool has_control_character_except_newlines(std::string_view text);

// Without leading and trailing ASCII white space.
std::string trim(std::string_view text);

}  // namespace quorvex::server
