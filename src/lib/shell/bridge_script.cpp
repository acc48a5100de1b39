#include "bridge_script.hpp"

#include <cstdio>

#include "page_origin.hpp"

namespace quorvex::shell {
namespace {

// A JavaScript string literal for `text`.
std::string js_string(std::string_view text) {
  std::string literal = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20 || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      literal += escaped;
    } else {
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

}  // namespace

std::string bridge_script(const AppIdentity& identity) {
  const std::string app = js_string(identity.product_name);
  const std::string version = js_string(identity.version);
  return "(function () {\n"
         "  'use strict';\n"
         "  function publish(name, value) {\n"
         "    Object.defineProperty(window, name, {value: Object.freeze(value),\n"
         "      writable: false, enumerable: false, configurable: false});\n"
         "  }\n"
         "  publish('__QUORVEX__', {app: " + app + ", version: " + version + "});\n"
         "  publish('__QUORVEX_INTERNALS__', {scheme: " + js_string(kPageScheme) +
         ", origin: " + js_string(kPageOrigin) + "});\n"
         "})();\n";
}

}  // namespace quorvex::shell
