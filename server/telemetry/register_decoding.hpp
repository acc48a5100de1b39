// Turns the 16-bit registers a meter answers into a quantity's value: the
// register type, the word order of 32-bit values, scale and offset, and the
// checks that keep a NaN, an infinity or an impossible value out of the records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/quantities.hpp"

namespace quorvex::server::telemetry {

enum class RegisterType { uint16, int16, uint32, int32, float32 };
// For 32-bit values: big puts the high word in the first register.
enum class WordOrder { big, little };

struct PointFormat {
  RegisterType type = RegisterType::uint16;
  WordOrder word_order = WordOrder::big;
  double scale = 1.0;
  double offset = 0.0;
};

// 1 or 2.
int register_count(RegisterType type);
std::string_view type_name(RegisterType type);

// The value, or why the registers give none (`error` set, `value` meaningless).
struct Decoded {
  double value = 0.0;
  std::string error;
  bool ok() const { return error.empty(); }
};

// `registers` holds exactly register_count(format.type) words.
Decoded decode_point(Quantity quantity, const PointFormat& format,
                     std::span<const std::uint16_t> registers);

}  // namespace quorvex::server::telemetry
