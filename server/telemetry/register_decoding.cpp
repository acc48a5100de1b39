/*
 * Decodes one quantity from raw register words in a fixed order: check the word count, join and
 * reinterpret the words, reject NaN and infinity, apply scale and offset, then compare with the
 * quantity's physical range. A failed check returns at once with a text that begins with the
 * quantity's key, so problems are reported through Decoded and not by a throw of its own.
 */
#include "telemetry/register_decoding.hpp"

#include <bit>
#include <cmath>
#include <sstream>

namespace quorvex::server::telemetry {
namespace {

// With big order 0x4366, 0x8000 join to 0x43668000, which is 230.5 as a float32; with little order
// the same value arrives as 0x8000, 0x4366.
std::uint32_t joined(std::span<const std::uint16_t> words, WordOrder order) {
  const std::uint32_t first = words[0];
  const std::uint32_t second = words[1];
  return order == WordOrder::big ? (first << 16) | second : (second << 16) | first;
}

double raw_value(RegisterType type, WordOrder order, std::span<const std::uint16_t> words) {
  switch (type) {
    case RegisterType::uint16:
      return words[0];
    case RegisterType::int16:
      // The cast brings back the sign: 0xFFFF becomes -1, not 65535.
      return static_cast<std::int16_t>(words[0]);
    case RegisterType::uint32:
      return joined(words, order);
    case RegisterType::int32:
      return static_cast<std::int32_t>(joined(words, order));
    case RegisterType::float32:
      // Reinterprets the bits; a plain conversion would turn the joined integer into a number of
      // that size.
      return std::bit_cast<float>(joined(words, order));
  }
  return 0.0;
}

std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

int register_count(RegisterType type) {
  return type == RegisterType::uint16 || type == RegisterType::int16 ? 1 : 2;
}

std::string_view type_name(RegisterType type) {
  switch (type) {
    case RegisterType::uint16:
      return "uint16";
    case RegisterType::int16:
      return "int16";
    case RegisterType::uint32:
      return "uint32";
    case RegisterType::int32:
      return "int32";
    case RegisterType::float32:
      return "float32";
  }
  return "?";
}

Decoded decode_point(Quantity quantity, const PointFormat& format,
                     std::span<const std::uint16_t> registers) {
  const QuantityInfo& what = info(quantity);
  // Must come first, because raw_value() indexes the words without checking how many there are.
  if (registers.size() != static_cast<std::size_t>(register_count(format.type))) {
    return {0.0, std::string(what.key) + ": expected " +
                     std::to_string(register_count(format.type)) + " registers, got " +
                     std::to_string(registers.size())};
  }
  const double raw = raw_value(format.type, format.word_order, registers);
  if (std::isnan(raw)) return {0.0, std::string(what.key) + ": the meter sent NaN"};
  if (std::isinf(raw)) return {0.0, std::string(what.key) + ": the meter sent an infinite value"};
  // Scale comes before offset: a raw 2305 with scale 0.1 and offset -40 gives 190.5.
  const double value = raw * format.scale + format.offset;
  // Both bounds are allowed, so a power factor of exactly 1 passes. The finite test is needed as
  // well, since a NaN compares false with either bound.
  if (!std::isfinite(value) || value < what.physical_min || value > what.physical_max) {
    return {0.0, std::string(what.key) + ": " + number_text(value) + " is outside " +
                     number_text(what.physical_min) + " to " + number_text(what.physical_max) +
                     (what.unit.empty() ? "" : " " + std::string(what.unit))};
  }
  return {value, {}};
}

}  // namespace quorvex::server::telemetry
