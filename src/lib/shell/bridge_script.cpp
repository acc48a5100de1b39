/*
 * Assembles the script from fixed JavaScript and a few values. Each value goes through
 * `js_string`, so a quote or backslash in it cannot end its literal early.
 */
#include "bridge_script.hpp"

#include "page_origin.hpp"

namespace quorvex::shell {
namespace {

// A JavaScript string literal for `text`.
std::string js_string(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20) {
      literal += "\\u00";
      literal += kHex[byte >> 4];
      literal += kHex[byte & 0xf];
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

}  // namespace

std::string bridge_script(const AppIdentity& identity) {
  const std::string app = js_string(identity.product_name);
  const std::string version = js_string(identity.version);
  // Pages can neither reassign, delete nor alter the markers: the property is fixed and its object
  // frozen. Freezing is shallow, which suffices while the values are strings.
  return "(function () {\n"
         "  'use strict';\n"
         "  function publish(name, value) {\n"
         "    Object.defineProperty(window, name, {value: Object.freeze(value),\n"
         "      writable: false, enumerable: false, configurable: false});\n"
         "  }\n"
         "  publish('__QUORVEX__', {app: " +
         app + ", version: " + version +
         "});\n"
         "  publish('__QUORVEX_INTERNALS__', {scheme: " +
         js_string(kPageScheme) + ", origin: " + js_string(kPageOrigin) +
         "});\n"
         "})();\n";
}

}  // namespace quorvex::shell
