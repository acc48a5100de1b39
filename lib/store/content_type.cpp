/*
 * Chooses the content type of an answer from constant tables. Leading bytes are compared with
 * fixed signatures first, then container and frame formats that need a closer look are tried, and
 * the path's extension decides when the bytes say nothing. The lookups share no mutable state, and
 * the types they return are views of string literals, so they stay valid after the body is gone.
 */
#include "store/content_type.hpp"

#include <array>
#include <utility>

namespace quorvex::store {
namespace {

// The length is checked first, so input too short for the signature is a plain mismatch and
// `substr` cannot throw.
bool has_at(std::string_view bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

using namespace std::string_view_literals;

// Signatures found at the very start of a file.
struct Signature {
  // What to match: leading bytes, a format code at offset 8, or in the extension table the text
  // after the dot.
  std::string_view magic;
  std::string_view type;
};
// The sv suffix keeps zero bytes that a plain C string would end at: "II*\0"sv is four bytes long,
// not three. The first match wins.
constexpr std::array kLeadingSignatures{
    Signature{"\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"GIF87a"sv, "image/gif"},
    Signature{"GIF89a"sv, "image/gif"},
    Signature{"II*\0"sv, "image/tiff"},
    Signature{"MM\0*"sv, "image/tiff"},
    Signature{"\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{"8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{"OggS"sv, "audio/ogg"},
    Signature{"fLaC"sv, "audio/x-flac"},
    Signature{"ID3"sv, "audio/mpeg"},
    Signature{"MThd"sv, "audio/midi"},
    Signature{"%PDF-"sv, "application/pdf"},
    Signature{"{\\rtf"sv, "application/rtf"},
    Signature{"PK\3\4"sv, "application/zip"},
    Signature{"PK\5\6"sv, "application/zip"},
    Signature{"\x1F\x8B\x08"sv, "application/gzip"},
    Signature{"BZh"sv, "application/x-bzip2"},
    Signature{"\xFD\x37zXZ\0"sv, "application/x-xz"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{"\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{"wOFF"sv, "font/woff"},
    Signature{"wOF2"sv, "font/woff2"},
    Signature{"\0\1\0\0\0"sv, "font/ttf"},
    Signature{"OTTO"sv, "font/otf"},
    Signature{"\0asm"sv, "application/wasm"},
    Signature{"SQLite format 3\0"sv, "application/vnd.sqlite3"},
    Signature{"\x7F\x45LF"sv, "application/x-executable"},
};

// RIFF containers name their format at offset 8.
constexpr std::array kRiffFormats{
    Signature{"WEBP"sv, "image/webp"},
    Signature{"WAVE"sv, "audio/x-wav"},
    Signature{"AVI "sv, "video/x-msvideo"},
};

// ISO base media files ("ftyp" box at offset 4) name their major brand at offset 8.
constexpr std::array kFtypBrands{
    Signature{"avif"sv, "image/avif"},      Signature{"avis"sv, "image/avif"},
    Signature{"heic"sv, "image/heif"},      Signature{"heix"sv, "image/heif"},
    Signature{"mif1"sv, "image/heif"},      Signature{"msf1"sv, "image/heif"},
    Signature{"qt  "sv, "video/quicktime"}, Signature{"M4V "sv, "video/x-m4v"},
    Signature{"M4VH"sv, "video/x-m4v"},     Signature{"M4VP"sv, "video/x-m4v"},
    Signature{"M4A "sv, "audio/mp4"},       Signature{"3gp4"sv, "video/3gpp"},
    Signature{"3gp5"sv, "video/3gpp"},      Signature{"3g2a"sv, "video/3gpp2"},
    Signature{"isom"sv, "video/mp4"},       Signature{"iso2"sv, "video/mp4"},
    Signature{"iso3"sv, "video/mp4"},       Signature{"iso4"sv, "video/mp4"},
    Signature{"iso5"sv, "video/mp4"},       Signature{"iso6"sv, "video/mp4"},
    Signature{"mp41"sv, "video/mp4"},       Signature{"mp42"sv, "video/mp4"},
    Signature{"mp4v"sv, "video/mp4"},       Signature{"avc1"sv, "video/mp4"},
    Signature{"dash"sv, "video/mp4"},       Signature{"mmp4"sv, "video/mp4"},
    Signature{"MSNV"sv, "video/mp4"},       Signature{"F4V "sv, "video/mp4"},
};

std::optional<std::string_view> riff_type(std::string_view bytes) {
  // Bytes 4 to 7 are skipped because they hold the chunk length, which differs from file to file.
  if (!has_at(bytes, 0, "RIFF")) return std::nullopt;
  for (const auto& format : kRiffFormats) {
    if (has_at(bytes, 8, format.magic)) return format.type;
  }
  // A RIFF file of another format stays unknown here, so the extension can still name it.
  return std::nullopt;
}

std::optional<std::string_view> ftyp_type(std::string_view bytes) {
  // The four bytes before "ftyp" are the box size, which varies, so they are not compared.
  if (!has_at(bytes, 4, "ftyp")) return std::nullopt;
  for (const auto& brand : kFtypBrands) {
    if (has_at(bytes, 8, brand.magic)) return brand.type;
  }
  // Only the major brand is read. An mp4 file with an unlisted brand gets no type here, but its
  // ".mp4" extension still yields video/mp4.
  return std::nullopt;
}

// Matroska and WebM share the EBML header; the document type tells them apart.
std::optional<std::string_view> ebml_type(std::string_view bytes) {
  if (!has_at(bytes, 0, "\x1A\x45\xDF\xA3")) return std::nullopt;
  // The search is kept to the first 64 bytes so that "webm" later in the file's contents does not
  // count; `substr` shortens this for smaller input.
  const std::string_view header = bytes.substr(0, 64);
  if (header.find("webm") != std::string_view::npos) return "video/webm";
  // An EBML header that does not name webm in that window is taken as Matroska.
  return "video/x-matroska";
}

// "BM" alone is too common in text; also require zeroed reserved bytes and a
// known header size.
std::optional<std::string_view> bmp_type(std::string_view bytes) {
  // 18 bytes cover the 14-byte file header and the four-byte header size that follows it.
  if (!has_at(bytes, 0, "BM") || !has_at(bytes, 6, "\0\0\0\0"sv) || bytes.size() < 18) {
    return std::nullopt;
  }
  // The size is stored low byte first, so this byte holds the value and the three after it must be
  // zero: 40, 0, 0, 0 passes as 40, while 40, 1, 0, 0 would be 296 and fails.
  const auto header_size = static_cast<unsigned char>(bytes[14]);
  for (unsigned known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (header_size == known && has_at(bytes, 15, "\0\0\0"sv)) return "image/bmp";
  }
  return std::nullopt;
}

// MPEG audio frames without an ID3 tag start with a frame sync.
std::optional<std::string_view> mpeg_audio_type(std::string_view bytes) {
  // The cast matters where char is signed: the byte 0xFF would otherwise compare as -1 and not
  // match.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF) return std::nullopt;
  const auto second = static_cast<unsigned char>(bytes[1]);
  // Other second bytes are refused, as two bytes are thin evidence for a type.
  if (second == 0xFB || second == 0xF3 || second == 0xF2) return "audio/mpeg";
  return std::nullopt;
}

// Extensions are written without the dot and compared case-sensitively, so "JS" is not found.
constexpr std::array kExtensions{
    Signature{"css"sv, "text/css"},
    Signature{"less"sv, "text/css"},
    Signature{"sass"sv, "text/css"},
    Signature{"styl"sv, "text/css"},
    Signature{"csv"sv, "text/csv"},
    Signature{"html"sv, "text/html"},
    Signature{"ico"sv, "image/vnd.microsoft.icon"},
    Signature{"js"sv, "text/javascript"},
    Signature{"mjs"sv, "text/javascript"},
    Signature{"json"sv, "application/json"},
    Signature{"jsonld"sv, "application/ld+json"},
    Signature{"mp4"sv, "video/mp4"},
    Signature{"bin"sv, "application/octet-stream"},
    Signature{"rtf"sv, "application/rtf"},
    Signature{"svg"sv, "image/svg+xml"},
    Signature{"txt"sv, "text/plain"},
};

}  // namespace

std::optional<std::string_view> type_by_signature(std::string_view bytes) {
  for (const auto& signature : kLeadingSignatures) {
    if (has_at(bytes, 0, signature.magic)) return signature.type;
  }
  // These run after the fixed table, so a leading signature wins over them. Each returns nothing
  // unless its own marker is present.
  for (auto sniff : {riff_type, ftyp_type, ebml_type, bmp_type, mpeg_audio_type}) {
    if (auto type = sniff(bytes)) return type;
  }
  // A tar archive begins with a member's file name, so its marker sits inside the first header
  // block; anything under 262 bytes cannot match.
  if (has_at(bytes, 257, "ustar")) return "application/x-tar";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  // Only the last dot counts: "data.min.js" gives "js", while "/v1.2/page" gives "2/page", which
  // is not listed and ends as text/html.
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& entry : kExtensions) {
    if (entry.magic == extension) return entry.type;
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view requested_path, std::string_view body) {
  // Decided before the body is looked at, so no signature can override the type of an SVG path.
  if (requested_path.ends_with(".svg")) return type_by_extension(requested_path);
  // The table knows binary formats only, so a recognised type is never "text/plain".
  if (auto type = type_by_signature(body)) return *type;
  // Reached by text formats, which have no signature in the tables, and by binary data that was
  // not recognised.
  return type_by_extension(requested_path);
}

}  // namespace quorvex::store
