/*
 * Answers whether a password is on a fixed list of widely used ones. The list is a constant array
 * that is never written, so lookups from several threads need no lock around it. A lookup lowers a
 * copy of the password and searches the array by halving, which works only while the entries stay
 * in lower case and sorted by byte value.
 */
#include "auth/common_passwords.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quorvex::server {
namespace {

// Sorted, lower case, at least 8 characters (shorter ones fail the length rule anyway).
constexpr std::array<std::string_view, 186> kCommonPasswords = {
    "00000000",     "000000000",    "0000000000",    "0123456789",  "11111111",    "111111111",
    "1111111111",   "11223344",     "123123123",     "12341234",    "12344321",    "12345678",
    "12345678!",    "123456789",    "1234567890",    "1234567890a", "123456789a",  "123456789q",
    "12345678a",    "12345678q",    "1234567a",      "1234567b",    "1234567q",    "123456aa",
    "123456ab",     "123456abc",    "123456qq",      "12345abc",    "12345qwe",    "1234abcd",
    "1234qwer",     "123654789",    "123qweasd",     "13145200",    "1314520520",  "147258369",
    "147852369",    "159753258",    "168168168",     "1a2b3c4d",    "1q2w3e4r",    "1q2w3e4r5t",
    "1q2w3e4r5t6y", "1qaz2wsx",     "1qaz2wsx3edc",  "1qazxsw2",    "22222222",    "2wsx3edc",
    "33333333",     "3edc4rfv",     "44444444",      "518518518",   "520131400",   "5201314520",
    "5211314521",   "55555555",     "66666666",      "66666666a",   "741852963",   "7758258a",
    "7758521a",     "77777777",     "87654321",      "88888888",    "88888888a",   "963852741",
    "987654321",    "9876543210",   "99999999",      "a1234567",    "a12345678",   "a123456789",
    "a1b2c3d4",     "a1s2d3f4",     "aa123456",      "aa12345678",  "aaaaaaaa",    "abababab",
    "abc12345",     "abc123456",    "abc1234567",    "abcabcabc",   "abcd1234",    "abcdefgh",
    "admin123",     "admin1234",    "administrator", "arsenal1",    "asdasdasd",   "asdf1234",
    "asdfghjk",     "asdfghjkl",    "asdfqwer",      "baseball",    "basketball",  "batman123",
    "butterfly",    "changeme",     "changeme1",     "chelsea1",    "chocolate",   "computer",
    "default1",     "dragon123",    "football",      "football1",   "homelesspa",  "huawei123",
    "iloveu123",    "iloveyou",     "iloveyou1",     "iloveyou2",   "internet",    "jennifer",
    "jordan23",     "kavel123",     "kaveltech",     "letmein1",    "letmein123",  "li123456",
    "liverpool",    "loveyou1",     "manchester",    "master123",   "michael1",    "monkey123",
    "p4ssw0rd",     "p@ssw0rd",     "p@ssword",      "pa55word",    "passport",    "passw0rd",
    "password",     "password!",    "password1",     "password12",  "password123", "password1234",
    "password@",    "pokemon1",     "princess",      "princess1",   "q1w2e3r4",    "q1w2e3r4t5",
    "qazwsxedc",    "qazwsxedcrfv", "qq123456",      "qq1234567",   "quorvex1",    "quorvex123",
    "qweasdzxc",    "qweqweqwe",    "qwer1234",      "qwerasdf",    "qwerty123",   "qwerty1234",
    "qwertyu1",     "qwertyui",     "qwertyuiop",    "root1234",    "secret123",   "shadow123",
    "starwars",     "sunshine",     "sunshine1",     "superman",    "test1234",    "testtest",
    "trustno1",     "wang1234",     "wangyang",      "welcome1",    "welcome123",  "whatever",
    "woaini123",    "woaini1314",   "woaini520",     "woainima",    "woaiwojia",   "xiaomi123",
    "zaq12wsx",     "zhang123",     "zxcvasdf",      "zxcvbnm1",    "zxcvbnm123",  "zxczxczxc",
};

}  // namespace

// Only the whole password counts, not a part of it: "PassWord1" becomes "password1" and is found,
// while "password1x" is not. Empty input is not found either. An entry added with a capital letter
// could never match, because the input is lowered first.
bool is_common_password(std::string_view password) {
  std::string lowered(password);
  // tolower is defined only for EOF and values that fit an unsigned char, and bytes of UTF-8 text
  // can be negative as plain char, hence the inner cast. In the default C locale such bytes come
  // back unchanged.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An entry out of order can hide itself or others from the search. Digits sort before "@", so
  // "password1234" has to precede "password@". The view points into lowered, which lives until the
  // return.
  return std::binary_search(kCommonPasswords.begin(), kCommonPasswords.end(),
                            std::string_view(lowered));
}

}  // namespace quorvex::server
