/*
 * Turns a finished request into one text line and appends it to a stream. Request text passes
 * through one escaping function with a length limit, so no field can bring in blanks, quotes or
 * line breaks of its own. The log writes through a pointer to either a caller's stream or its own
 * file member, and one mutex guards both the writing and the swap of that file on reopening.
 */
#include "ops/access_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace quorvex::server {
namespace {

constexpr std::size_t kLongestPath = 300;

std::string utc_time_with_millis(std::chrono::system_clock::time_point time) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis % 1000));
  return text;
}

// Addresses and methods come from the connection and the parser, but are
// escaped all the same: a line must never be forged.
std::string escaped(std::string_view text, std::size_t longest) {
  std::string out;
  for (const char c : text) {
    // The length tested is that of the escaped output, and the test comes before a byte is added,
    // so an escape code is never cut in half.
    if (out.size() >= longest) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    // The range starts above 0x20, so a space is escaped as well and fields stay separable by
    // blanks; a line feed becomes \x0A.
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string loggable_path(std::string_view target) {
  // Without a query or fragment this is npos, and substr then keeps the whole target.
  const auto end = target.find_first_of("?#");
  return escaped(target.substr(0, end), kLongestPath);
}

std::string format_access_line(const AccessLogEntry& entry) {
  char duration[32];
  // The count is in microseconds: 12345 becomes "12.3ms".
  std::snprintf(duration, sizeof duration, "%.1fms",
                static_cast<double>(entry.duration.count()) / 1000.0);
  std::string line = utc_time_with_millis(entry.time) + " " +
                     escaped(entry.client_address.empty() ? "-" : entry.client_address, 64) +
                     " \"" + escaped(entry.method, 16) + " " + loggable_path(entry.target) + "\" " +
                     std::to_string(entry.status) + " " + std::to_string(entry.bytes) + " " +
                     duration;
  line += entry.user_id ? " user=" + std::to_string(*entry.user_id) : " user=-";
  return line;
}

namespace {

// Opens `file` for appending, created owner-only before the stream opens it
// (the log names users' addresses).
void open_for_append(std::ofstream& stream, const std::filesystem::path& file) {
  // A std::ofstream cannot set permissions, so the file is created here first. The mode applies
  // only on creation; an existing file keeps its own.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the access log " + file.string());
  ::close(fd);
  stream.open(file, std::ios::app | std::ios::binary);
  if (!stream) throw std::runtime_error("cannot open the access log " + file.string());
}

}  // namespace

AccessLog::AccessLog(const std::filesystem::path& file) : out_(&file_), path_(file) {
  open_for_append(file_, path_);
}

void AccessLog::reopen() {
  if (path_.empty()) return;  // standard output: nothing to reopen
  // Opened outside the lock, so writers don't wait for the file system, and a failure throws
  // before the current file is touched.
  std::ofstream fresh;
  open_for_append(fresh, path_);
  std::lock_guard lock(mutex_);
  // The assignment closes the old file. out_ points at the member itself, so it needs no update.
  file_ = std::move(fresh);
}

void AccessLog::write(const AccessLogEntry& entry) {
  const std::string line = format_access_line(entry) + "\n";
  std::lock_guard lock(mutex_);
  *out_ << line;
  out_->flush();
}

}  // namespace quorvex::server
