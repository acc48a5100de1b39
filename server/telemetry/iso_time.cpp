/*
 * Converts between Unix milliseconds and ISO 8601 text. Writing yields UTC with three fraction
 * digits; reading checks fixed positions for date and time, then walks over an optional fraction
 * and a required zone, and gives nullopt for text that does not fit to its last character.
 */
#include "telemetry/iso_time.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace quorvex::server::telemetry {
namespace {

// Reads `digits` digits at `at` into `value`.
bool digits_at(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  for (std::size_t i = at; i < at + digits; ++i) {
    // from_chars alone would take a minus sign or stop early at a letter, so "-5" and "1x" have to
    // fail here.
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return std::from_chars(text.data() + at, text.data() + at + digits, value).ec == std::errc();
}

}  // namespace

std::string iso_time_ms(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> at{milliseconds(unix_ms)};
  // floor, unlike a truncating cast, keeps times before 1970 right: -1 gives
  // 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::optional<std::int64_t> parse_iso_time_ms(std::string_view text) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The length test comes before the first direct text[...] read; 19 characters reach to the end
  // of the seconds.
  if (!digits_at(text, 0, 4, y) || text.size() < 19 || text[4] != '-' ||
      !digits_at(text, 5, 2, mo) || text[7] != '-' || !digits_at(text, 8, 2, d) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits_at(text, 11, 2, h) ||
      text[13] != ':' || !digits_at(text, 14, 2, mi) || text[16] != ':' ||
      !digits_at(text, 17, 2, s)) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  // ok() knows month lengths and leap years, so 2027-02-29 is refused.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  std::size_t at = 19;
  std::int64_t fraction_ms = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    int scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // ".6789" adds 600, 70 and 8; scale is then 0, so further digits are dropped, not rounded.
      fraction_ms += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  std::int64_t offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh = 0, om = 0;
    if (!digits_at(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits_at(text, at + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_minutes = (text[at] == '+' ? 1 : -1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;  // a time without a zone means nothing to a server in another one
  }
  if (at != text.size()) return std::nullopt;
  const auto midnight = sys_days(date).time_since_epoch();
  const auto ms =
      duration_cast<milliseconds>(midnight + hours(h) + minutes(mi) + seconds(s)).count();
  // A positive offset means local time is ahead of UTC, so it is subtracted: 12:00+08:00 has 480
  // offset minutes and becomes 04:00 UTC.
  return ms + fraction_ms - offset_minutes * 60'000;
}

}  // namespace quorvex::server::telemetry
