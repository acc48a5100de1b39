// Registers to values: each type in each word order, with scale and offset,
// and the readings that must never reach the records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/register_decoding.hpp"

namespace quorvex::server::telemetry {
namespace {

// Feeds a table of raw register words through decode_point and checks either the number that comes
// out or the text of the refusal. A row holds what the decoder needs (quantity, format, registers)
// and what to expect; `refused` decides which half of the loop's checks applies, so the 0 in a
// refused row's `value` is never compared. Rows share no state, so one can be added anywhere in
// the table.
struct Case {
  const char* name;
  Quantity quantity;
  // Filled in the order type, word order, scale, offset.
  PointFormat format;
  // In the order the registers are read; the format's word order decides which of two is the high
  // half.
  std::vector<std::uint16_t> registers;
  double value;         // when `refused` is empty
  const char* refused;  // part of the error, or "" for a good value
};

constexpr auto big = WordOrder::big;
constexpr auto little = WordOrder::little;

// Expected values follow raw * scale + offset: 650 * 0.1 - 40 = 25, and 0xFFFF 0xFF38 is -200 as
// int32, so -200 * 0.001 + 50 = 49.8. With `little` the low word comes first: 0x0002, 0x0001 reads
// as 0x00010002 = 65538. The words 0x4366, 0x8000 are 230.5 as a big float32, but swapped they
// make a tiny negative number, which a voltage refuses.
const Case kCases[] = {
    {"uint16 full scale",
     Quantity::voltage,
     {RegisterType::uint16, big, 1, 0},
     {0xFFFF},
     65535,
     ""},
    {"uint16 scaled", Quantity::thd, {RegisterType::uint16, big, 0.1, 0}, {35}, 3.5, ""},
    {"int16 negative", Quantity::temperature, {RegisterType::int16, big, 1, 0}, {0xFFFF}, -1, ""},
    {"int16 power factor",
     Quantity::power_factor,
     {RegisterType::int16, big, 0.001, 0},
     {950},
     0.95,
     ""},
    {"int16 exported power factor",
     Quantity::power_factor,
     {RegisterType::int16, big, 0.001, 0},
     {0xFC4A},
     -0.95,
     ""},
    {"int16 scale and offset",
     Quantity::temperature,
     {RegisterType::int16, big, 0.1, -40},
     {650},
     25,
     ""},
    {"uint32 big",
     Quantity::voltage,
     {RegisterType::uint32, big, 1, 0},
     {0x0001, 0x0002},
     65538,
     ""},
    {"uint32 little",
     Quantity::voltage,
     {RegisterType::uint32, little, 1, 0},
     {0x0002, 0x0001},
     65538,
     ""},
    {"uint32 scaled",
     Quantity::voltage,
     {RegisterType::uint32, big, 0.01, 0},
     {0x0000, 23050},
     230.5,
     ""},
    {"int32 big",
     Quantity::temperature,
     {RegisterType::int32, big, 1, 0},
     {0xFFFF, 0xFFFE},
     -2,
     ""},
    {"int32 little",
     Quantity::temperature,
     {RegisterType::int32, little, 1, 0},
     {0xFFFE, 0xFFFF},
     -2,
     ""},
    {"int32 offset",
     Quantity::frequency,
     {RegisterType::int32, big, 0.001, 50},
     {0xFFFF, 0xFF38},
     49.8,
     ""},
    {"float32 big",
     Quantity::voltage,
     {RegisterType::float32, big, 1, 0},
     {0x4366, 0x8000},
     230.5,
     ""},
    {"float32 little",
     Quantity::voltage,
     {RegisterType::float32, little, 1, 0},
     {0x8000, 0x4366},
     230.5,
     ""},
    {"float32 scaled",
     Quantity::frequency,
     {RegisterType::float32, big, 0.5, 25},
     {0x4248, 0x0000},
     50,
     ""},
    {"float32 NaN",
     Quantity::voltage,
     {RegisterType::float32, big, 1, 0},
     {0x7FC0, 0x0000},
     0,
     "NaN"},
    {"float32 NaN, little",
     Quantity::voltage,
     {RegisterType::float32, little, 1, 0},
     {0x0001, 0x7F80},
     0,
     "NaN"},
    {"float32 +inf",
     Quantity::frequency,
     {RegisterType::float32, big, 1, 0},
     {0x7F80, 0x0000},
     0,
     "infinite"},
    {"float32 -inf",
     Quantity::frequency,
     {RegisterType::float32, big, 1, 0},
     {0xFF80, 0x0000},
     0,
     "infinite"},
    {"power factor above 1",
     Quantity::power_factor,
     {RegisterType::int16, big, 0.001, 0},
     {1200},
     0,
     "outside"},
    {"negative voltage",
     Quantity::voltage,
     {RegisterType::int16, big, 1, 0},
     {0xFFF6},
     0,
     "outside"},
    {"THD above 100 %", Quantity::thd, {RegisterType::uint16, big, 0.1, 0}, {1500}, 0, "outside"},
    {"cable at -3276.8 °C",
     Quantity::temperature,
     {RegisterType::int16, big, 0.1, 0},
     {0x8000},
     0,
     "outside"},
    {"the word order decides plausibility",
     Quantity::voltage,
     {RegisterType::float32, little, 1, 0},
     {0x4366, 0x8000},
     0,
     "outside"},
    {"too few registers",
     Quantity::voltage,
     {RegisterType::float32, big, 1, 0},
     {0x4366},
     0,
     "expected 2 registers"},
};

TEST(RegisterDecoding, TableOfTypesOrdersAndRefusals) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = decode_point(c.quantity, c.format, c.registers);
    // Compared as a string, since comparing two char pointers would test addresses and not text.
    if (std::string(c.refused).empty()) {
      // A failed ASSERT leaves the whole test, so later rows do not run; the EXPECTs below let the
      // table go on.
      ASSERT_TRUE(decoded.ok()) << decoded.error;
      // Scales such as 0.1 and 0.001 have no exact binary form, so the product is compared within
      // a tolerance.
      EXPECT_NEAR(decoded.value, c.value, 1e-9);
    } else {
      ASSERT_FALSE(decoded.ok()) << decoded.value;
      EXPECT_NE(decoded.error.find(c.refused), std::string::npos) << decoded.error;
      // The error names the quantity, so the log line says which point is wrong.
      EXPECT_NE(decoded.error.find(info(c.quantity).key), std::string::npos) << decoded.error;
    }
  }
}

}  // namespace
}  // namespace quorvex::server::telemetry
