/*
 * Runs a table of inputs through percent_decode_utf8 and compares the results byte for byte. The
 * cases cover ordinary escapes, malformed escapes that stay as written, and decoded bytes that are
 * not valid UTF-8, which become U+FFFD.
 */
#include "store/percent_decode.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvex::store {
namespace {

struct DecodeCase {
  std::string name;
  std::string input;
  std::string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.input; }

// Decoding is a single pass, so %2541 stops at %41. A cut-off but valid start such as E6 BE gives
// one U+FFFD, while in E0 80 AF the second byte can't follow the first, so each byte gets its own.
// The NUL case passes a length of 3, since a plain literal would end at the NUL.
const DecodeCase kCases[] = {
    {"Plain", "/pages/app.html", "/pages/app.html"},
    {"Space", "patent%20copy.jpg", "patent copy.jpg"},
    {"PlusStays", "a+b", "a+b"},
    {"EncodedPlus", "a%2Bb", "a+b"},
    {"LowerCaseHex", "%e6%be%84", "澄"},
    {"UpperCaseHex", "%E6%BE%84%E5%B2%B3", "澄岳"},
    {"RawUtf8Kept", "澄岳", "澄岳"},
    {"EncodedSlashAndDots", "%2E%2E%2Fx", "../x"},
    {"NotHex", "100%zz", "100%zz"},
    {"CutShort", "a%4", "a%4"},
    {"LonePercent", "%", "%"},
    {"EscapedPercent", "%2541", "%41"},
    {"LoneContinuationByte", "%80x", "\uFFFDx"},
    {"InvalidLeadBytes", "%FF%FE", "\uFFFD\uFFFD"},
    {"TruncatedSequence", "%E6%BEx", "\uFFFDx"},
    {"TruncatedAtEnd", "x%F0%9F%98", "x\uFFFD"},
    {"Overlong", "%C0%AF", "\uFFFD\uFFFD"},
    {"OverlongThreeBytes", "%E0%80%AF", "\uFFFD\uFFFD\uFFFD"},
    {"Surrogate", "%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},
    {"AboveUnicode", "%F4%90%80%80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"FourByteEmoji", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    {"NulByte", "a%00b", std::string("a\0b", 3)},
};

class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, DecodesAsUtf8) {
  EXPECT_EQ(percent_decode_utf8(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentDecode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex::store
