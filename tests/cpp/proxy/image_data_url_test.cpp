// Which image data URLs reach a provider.
#include <gtest/gtest.h>

#include <string>

#include "proxy/image_data_url.hpp"

namespace quorvex::server {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit characters. "BM" is 0x42 0x4D, so
// the value is 0x424D00 and the output "Qk0=".
std::string base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast keeps bytes such as 0x89 from being sign-extended and spilling into the higher
    // bits.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    // A missing second or third byte is written as "=", which keeps the output length a multiple
    // of four.
    out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

std::string url(const std::string& mime, const std::string& bytes) {
  return "data:" + mime + ";base64," + base64(bytes);
}

// An empty string means there is no problem. The limit of 1 MiB is far above these small samples,
// so size plays no part.
TEST(ImageDataUrl, AcceptsPicturesWhoseBytesMatchTheirType) {
  const std::string tail(40, '\x01');
  for (const std::string& accepted : {
           url("image/png", "\x89PNG\r\n\x1a\n" + tail),
           url("image/jpeg", "\xFF\xD8\xFF\xE0" + tail),
           url("image/webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + tail),
           url("image/gif", "GIF89a" + tail),
           url("image/bmp", "BM" + tail),
       }) {
    EXPECT_EQ(image_data_url_problem(accepted, 1 << 20), "") << accepted.substr(0, 30);
  }
}

// Each value must be refused for the reason in its row, so a check that fires too early for
// another reason fails the test.
TEST(ImageDataUrl, RefusesEverythingElse) {
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(40, '\x01');
  const std::vector<std::pair<std::string, std::string>> table{
      {"https://example.com/a.png", "data URL"},
      {"data:image/png," + png, "data URL"},  // not base64
      {url("image/jpeg", png), "不符"},       // says JPEG, holds PNG
      {url("image/png", "<svg onload=alert(1)>"), "不符"},
      {url("image/svg+xml", "<svg/>"), "不支持"},
      {url("text/html", "<b>x</b>"), "不支持"},
      {"data:image/png;base64,iVBOR w0KGgo=", "base64"},  // space inside
      {"data:image/png;base64,iVBORw0KGgo", "base64"},    // length not a multiple of 4
      {"data:image/png;base64,", "base64"},
      {url("image/png", png + std::string(2000, 'x')), "图片过大"},
  };
  for (const auto& [value, says] : table) {
    // The plain sample is 48 bytes and fits into 1000; the last row adds 2000 more, making 2048.
    const std::string problem = image_data_url_problem(value, 1000);
    EXPECT_NE(problem.find(says), std::string::npos) << value.substr(0, 40) << " → " << problem;
  }
}

}  // namespace
}  // namespace quorvex::server
