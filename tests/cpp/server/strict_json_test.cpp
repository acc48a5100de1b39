// The JSON reader every outside text goes through: one value, no key twice in
// one object, and a bounded shape (depth, values), so that neither reading
// nor anything done with the value later depends on how hostile the text is.
#include <gtest/gtest.h>

#include <string>

#include "http/strict_json.hpp"

namespace quorvex::server {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string array_of(std::size_t count, const std::string& element) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + element;
  return text + "]";
}

TEST(StrictJson, ReadsWhatIsSoundAndRefusesTheRest) {
  const struct {
    const char* what;
    std::string text;
    bool read;
  } cases[] = {
      {"an object", R"({"a":1,"b":[true,null,"x",1.5],"c":{"d":-2}})", true},
      {"the same key in sibling objects", R"([{"a":1},{"a":2},{"b":{"a":3}}])", true},
      {"a key twice", R"({"a":1,"a":1})", false},
      {"a key twice, deep down", R"({"x":[{"y":{"a":1,"b":2,"a":3}}]})", false},
      {"a key twice after a nested object", R"({"a":{"a":1},"a":2})", false},
      {"not JSON", "{'a':1}", false},
      {"two values", "{} {}", false},
      {"invalid UTF-8", "\"\xff\"", false},
      {"as deep as allowed", nested(kMaxJsonDepth), true},
      {"one deeper", nested(kMaxJsonDepth + 1), false},
      {"a million deep", nested(1'000'000), false},
      {"as many values as allowed", array_of(kMaxJsonValues - 1, "0"), true},
      {"one value more", array_of(kMaxJsonValues, "0"), false},
      {"350,000 empty objects", array_of(350'000, "{}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_strict_json(c.text).has_value(), c.read);
  }
}

TEST(StrictJson, TheValueReadIsTheValueSent) {
  const std::string text = R"({"n":[1,-2,3.25,18446744073709551615],"s":"\u4f60\n","o":{"e":{}}})";
  const auto value = parse_strict_json(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, nlohmann::json::parse(text));
}

TEST(StrictJson, LimitsCanBeNarrowed) {
  EXPECT_TRUE(parse_strict_json("[[1]]", {2, 10}).has_value());
  EXPECT_FALSE(parse_strict_json("[[[1]]]", {2, 10}).has_value());
  EXPECT_FALSE(parse_strict_json("[1,2,3]", {2, 3}).has_value());
}

}  // namespace
}  // namespace quorvex::server
