// How account names compare. Two spellings that look alike are one name: user
// names and e-mail addresses are compared after NFKC normalisation and Unicode
// case folding (so "Äbc"/"äbc", composed and decomposed "José", the Kelvin sign
// and full-width letters all meet), and an e-mail domain written in punycode
// meets its Unicode spelling. The record keeps the form the user typed.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::server {

// NFKC + case folding of valid UTF-8 (invalid UTF-8 is returned unchanged:
// the checks refuse it before it is stored).
std::string folded_text(std::string_view text);

// The comparison key of a user name, or of an e-mail address (anything with an
// '@': the local part folded, the domain turned from punycode to Unicode first).
std::string identity_key(std::string_view text);

// Holds a character no name may hold: controls, format characters (zero-width
// joiners and spaces, bidirectional overrides and marks), line and paragraph
// separators, unassigned code points. Text must be valid UTF-8.
bool has_invisible_or_bidi_character(std::string_view text);

}  // namespace quorvex::server
