/*
 * Turns account names into comparison keys with ICU and screens text for characters a reader would
 * not see. An address is split at its last '@'; its domain goes from punycode to Unicode and both
 * halves are folded apart, while a name without '@' is only folded. A conversion step that fails
 * hands back its input instead of reporting an error, so refusing bad text rests on
 * has_invisible_or_bidi_character, which the key functions do not call.
 */
#include "core/identity_text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace quorvex::server {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The domain in Unicode ("xn--mnchen-3ya.de" -> "münchen.de"); unchanged when
// it is not a valid IDNA name (the fold still applies).
std::string domain_to_unicode(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened on a thread's first call and reused by its later ones. If opening fails, the pointer
  // stays null for that thread and its domains come back unchanged.
  static thread_local std::unique_ptr<UIDNA, IdnaCloser> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_UNICODE, &status));
  if (!idna) return domain;
  char out[512];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // ICU calls do nothing when handed a failure status, so the conversion starts with a fresh one.
  status = U_ZERO_ERROR;
  const int32_t length =
      uidna_nameToUnicodeUTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out,
                              sizeof out, &info, &status);
  // IDNA errors arrive in info.errors while the status may still say success, so both are checked.
  // A name of 512 bytes or more is given up too.
  if (U_FAILURE(status) || info.errors != 0 || length <= 0 ||
      length >= static_cast<int32_t>(sizeof out)) {
    return domain;
  }
  return std::string(out, static_cast<std::size_t>(length));
}

bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::string folded_text(std::string_view text) {
  // fromUTF8 would replace bad bytes with U+FFFD, and different invalid names could then share one
  // key.
  if (!valid_utf8(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString folded = fold->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  folded.toUTF8String(out);
  return out;
}

std::string identity_key(std::string_view text) {
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return folded_text(text);
  const std::string domain = domain_to_unicode(std::string(text.substr(at + 1)));
  return folded_text(text.substr(0, at)) + "@" + folded_text(domain);
}

bool has_invisible_or_bidi_character(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // Ill-formed UTF-8 yields a negative code point and counts as a forbidden character.
    if (c < 0) return true;
    switch (u_charType(c)) {
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_UNASSIGNED:
      case U_SURROGATE:
      case U_PRIVATE_USE_CHAR:
        return true;
      default:
        break;
    }
    // Marks of direction that are not format characters (none today) and the
    // explicit embedding, override and isolate controls.
    switch (u_charDirection(c)) {
      case U_LEFT_TO_RIGHT_EMBEDDING:
      case U_LEFT_TO_RIGHT_OVERRIDE:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_POP_DIRECTIONAL_FORMAT:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
      case U_FIRST_STRONG_ISOLATE:
      case U_POP_DIRECTIONAL_ISOLATE:
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace quorvex::server
