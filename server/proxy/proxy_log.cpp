/*
 * Writes a note to stderr as one prefixed line, passed on in a single fwrite.
 */
#include "proxy/proxy_log.hpp"

#include <cstdio>
#include <string>

namespace quorvex::server {

void log_proxy_note(std::string_view note) {
  const std::string line = "quorvex-server: " + std::string(note) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quorvex::server
