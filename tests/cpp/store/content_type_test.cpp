/*
 * Checks how a file's content type is chosen from its requested path and its first bytes. One
 * table feeds a single parameterised test, each row giving path, bytes and the expected type. The
 * rows pin down the precedence: a known signature beats the extension, except for ".svg", and the
 * extension decides when no signature matches. What neither settles is answered as text/html.
 */
#include "store/content_type.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvex::store {
namespace {

using namespace std::string_literals;

struct TypeCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits only.
  std::string name;
  std::string path;
  // Rows with zero bytes need the s suffix: a plain literal converted to a string would end at the
  // first zero.
  std::string bytes;
  std::string expected;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.path; }

// For example, "x.html" with an ftypmp42 header is video/mp4 by its bytes, while "v.mp4" holding
// plain text is video/mp4 by its name. The ftyp rows write the byte before "ftyp" in octal, which
// stops after three digits; a hex escape would swallow the "f" as another digit.
const TypeCase kCases[] = {
    // Signatures, whatever the extension says.
    {"Png", "x.js", "\x89PNG\r\n\x1A\n\0\0"s, "image/png"},
    {"Jpeg", "x", "\xFF\xD8\xFF\xE1"s, "image/jpeg"},
    {"Gif", "x.css", "GIF89a..."s, "image/gif"},
    {"Webp", "x", "RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
    {"Wav", "x", "RIFF\0\0\0\0WAVEfmt "s, "audio/x-wav"},
    {"Avif", "x", "\0\0\0\034ftypavif"s, "image/avif"},
    {"Mp4", "x.html", "\0\0\0\030ftypmp42"s, "video/mp4"},
    {"QuickTime", "x", "\0\0\0\024ftypqt  "s, "video/quicktime"},
    {"M4v", "x", "\0\0\0\030ftypM4V "s, "video/x-m4v"},
    {"Webm", "x", "\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"s, "video/webm"},
    {"Matroska", "x", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, "video/x-matroska"},
    {"Pdf", "x.txt", "%PDF-1.7"s, "application/pdf"},
    {"Zip", "x", "PK\3\4\x14\0"s, "application/zip"},
    {"Gzip", "x", "\x1F\x8B\x08\0"s, "application/gzip"},
    {"Woff2", "x", "wOF2\0\1\0\0"s, "font/woff2"},
    {"Woff", "x", "wOFF\0\1\0\0"s, "font/woff"},
    {"Ttf", "x", "\0\1\0\0\0\x10"s, "font/ttf"},
    {"Otf", "x", "OTTO\0\x0A"s, "font/otf"},
    {"Wasm", "x.js", "\0asm\1\0\0\0"s, "application/wasm"},
    {"Ogg", "x", "OggS\0\2"s, "audio/ogg"},
    {"Mp3WithTag", "x", "ID3\4\0"s, "audio/mpeg"},
    {"Mp3Frame", "x", "\xFF\xFB\x90\x64"s, "audio/mpeg"},
    {"Flac", "x", "fLaC\0\0"s, "audio/x-flac"},
    {"Icon", "x", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
    {"Tiff", "x", "II*\0\x08\0"s, "image/tiff"},
    {"Bmp", "x", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "image/bmp"},
    // Look-alikes that are text.
    {"TextStartingWithBM", "notes", "BMW and Audi, a comparison"s, "text/html"},
    {"RiffOfUnknownKind", "x", "RIFF\0\0\0\0XXXX"s, "text/html"},
    {"FtypOfUnknownBrand", "x", "\0\0\0\030ftypzzzz"s, "text/html"},
    {"ShortPrefixOfPng", "x", "\x89PN"s, "text/html"},
    // Extensions of the requested path.
    {"Css", "a/b.css", "body{}", "text/css"},
    {"Less", "b.less", "@x: 1;", "text/css"},
    {"Sass", "b.sass", "a", "text/css"},
    {"Styl", "b.styl", "a", "text/css"},
    {"Csv", "t.csv", "a,b", "text/csv"},
    {"Html", "p.html", "<p>", "text/html"},
    {"IcoText", "favicon.ico", "placeholder", "image/vnd.microsoft.icon"},
    {"Js", "s.js", "let x", "text/javascript"},
    {"Mjs", "s.mjs", "export {}", "text/javascript"},
    {"Json", "d.json", "{}", "application/json"},
    {"JsonLd", "d.jsonld", "{}", "application/ld+json"},
    {"Mp4Text", "v.mp4", "not a video", "video/mp4"},
    {"Bin", "b.bin", "zz", "application/octet-stream"},
    {"RtfText", "r.rtf", "text", "application/rtf"},
    {"Txt", "r.txt", "text", "text/plain"},
    {"LastDotCounts", "archive.tar.css", "x", "text/css"},
    {"UnknownExtension", "m.webmanifest", "{}", "text/html"},
    {"DotFile", ".DS_Store", "\0\0\0\1Bud1"s, "text/html"},
    {"NoDot", "profile", "", "text/html"},
    {"DotInFolderOnly", "a.css/profile", "x", "text/html"},
    {"ExtensionIsCaseSensitive", "X.CSS", "x", "text/html"},
    // ".svg" is typed by name even when the bytes announce something else.
    {"SvgWithPngBytes", "i.svg", "\x89PNG\r\n\x1A\n"s, "image/svg+xml"},
    {"SvgText", "i.svg", "<svg/>", "image/svg+xml"},
};

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, Types) {
  // Path and bytes are passed together because neither is enough alone: "\x89PNG" with its full
  // signature is image/png under "x.js" but image/svg+xml under "i.svg".
  EXPECT_EQ(content_type_for(GetParam().path, GetParam().bytes), GetParam().expected);
}

// A new row in kCases becomes a test of its own without further code.
INSTANTIATE_TEST_SUITE_P(Table, ContentType, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex::store
