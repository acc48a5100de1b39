// What senders wrote, as staff read it in a mail: nothing a sender writes can
// pass for one of the server's own lines, or reorder the text around it.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::server {

// `text` with every control, direction and invisible character (U+202E,
// U+200B, C0 and C1 controls…) written as a visible code, "<U+202E>"; bytes
// that are not UTF-8 become "<0xFF>". Line breaks are codes too.
std::string visible_text(std::string_view text);

// Each line of `text` (split at CR LF, CR, LF, U+2028, U+2029, U+0085) as
// "> " and its visible_text, one per line, each ending in "\n".
std::string quoted_lines(std::string_view text);

// Whether `text` holds any of the line breaks quoted_lines splits at.
bool has_line_break(std::string_view text);

}  // namespace quorvex::server
