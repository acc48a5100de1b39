// Requests of the page origin against the fixture page set, answered from the
// embedded table and from the folder itself: both sources must agree.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "fixture_files.hpp"
#include "store/asset_store.hpp"
#include "store/directory_assets.hpp"
#include "store/embedded_pages.hpp"

namespace quorvex::store {
namespace {

using testing::fixture_bytes;
using testing::kFixtureDir;

// Serves both as the prefix of the request URLs and as the expected Access-Control-Allow-Origin
// value.
constexpr std::string_view kOrigin = "quorvex://localhost";

// One request and its full expected answer. Of file and error_body, the status decides which one
// is compared; the other stays empty.
struct RequestCase {
  std::string name;
  std::string url;
  int status;
  std::string content_type;
  std::string file;        // fixture file whose bytes answer, when status is 200
  std::string error_body;  // the body, when status is 500
};

// Shows a failing case by its URL instead of a dump of the struct.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.url; }

// Appends the path as given, with no escaping, so cases spell out their own percent escapes; an
// empty path leaves the bare origin.
std::string page(std::string_view path) { return std::string(kOrigin) + std::string(path); }

// Query and fragment are cut before lookup, and error texts name the decoded path without its
// outer slashes. A URL of another origin is treated like the empty path, which ends at index.html,
// a file the fixture root lacks. The type comes from the file's signature first, so
// not-a-script.js is image/png, and then from the requested name, so generated.css answered by
// generated.css.html is still text/css. Other names, such as the webmanifest, fall back to
// text/html. Bad UTF-8 shows in the error as U+FFFD: two for FF FE, one for the cut-off E6 BE.
const RequestCase kCases[] = {
    {"QueryIgnored", page("/pages/app.html?v=20260717_app11"), 200, "text/html", "pages/app.html",
     ""},
    {"FragmentIgnored", page("/pages/app.html#top?x"), 200, "text/html", "pages/app.html", ""},
    {"NoExtension", page("/pages/app"), 200, "text/html", "pages/app.html", ""},
    {"TrailingSlash", page("/pages/app.html/"), 200, "text/html", "pages/app.html", ""},
    {"NoExtensionWithQuery", page("/pages/app?from=app"), 200, "text/html", "pages/app.html", ""},
    {"EnglishFolder", page("/pages/en/"), 200, "text/html", "pages/en/index.html", ""},
    {"PagesFolder", page("/pages/"), 200, "text/html", "pages/index.html", ""},
    {"SiteRoot", page("/"), 500, "text/plain", "", "asset not found: index.html"},
    {"EmptyPath", page(""), 500, "text/plain", "", "asset not found: index.html"},
    {"OtherOrigin", "https://example.com/pages/app.html", 500, "text/plain", "",
     "asset not found: index.html"},
    {"MissingImage", page("/assets/images/missing.png"), 500, "text/plain", "",
     "asset not found: assets/images/missing.png"},
    {"ChineseName", page("/assets/files/%E6%BE%84%E5%B2%B3_AI.pdf"), 200, "application/pdf",
     "assets/files/澄岳_AI.pdf", ""},
    {"SpaceInName", page("/assets/images/patent%20copy.jpg"), 200, "image/jpeg",
     "assets/images/patent copy.jpg", ""},
    {"PlusStaysPlus", page("/assets/images/business_people/Dating+profile+photo.webp"), 200,
     "image/webp", "assets/images/business_people/Dating+profile+photo.webp", ""},
    {"EncodedPlus", page("/assets/images/business_people/Dating%2Bprofile%2Bphoto.webp"), 200,
     "image/webp", "assets/images/business_people/Dating+profile+photo.webp", ""},
    {"PlusIsNotSpace", page("/assets/images/business_people/Dating%20profile%20photo.webp"), 500,
     "text/plain", "", "asset not found: assets/images/business_people/Dating profile photo.webp"},
    {"Parentheses", page("/assets/images/business_people/OIP-C%20(1).webp"), 200, "image/webp",
     "assets/images/business_people/OIP-C (1).webp", ""},
    {"EncodedParentheses", page("/assets/images/business_people/OIP-C%20%281%29.webp"), 200,
     "image/webp", "assets/images/business_people/OIP-C (1).webp", ""},
    {"WebManifest", page("/pages/manifest.webmanifest"), 200, "text/html",
     "pages/manifest.webmanifest", ""},
    {"FolderMetadata", page("/pages/.DS_Store"), 200, "text/html", "pages/.DS_Store", ""},
    {"TextFavicon", page("/favicon.ico"), 200, "image/vnd.microsoft.icon", "favicon.ico", ""},
    {"EmptyFile", page("/assets/images/profile"), 200, "text/html", "assets/images/profile", ""},
    {"Script", page("/config.js?v=1"), 200, "text/javascript", "config.js", ""},
    {"Video", page("/assets/videos/clip.mp4"), 200, "video/mp4", "assets/videos/clip.mp4", ""},
    {"DownloadLink", page("/downloads/Quorvex_0.1.0_aarch64.dmg"), 500, "text/plain", "",
     "asset not found: downloads/Quorvex_0.1.0_aarch64.dmg"},
    {"SvgByExtension", page("/assets/images/icon.svg"), 200, "image/svg+xml",
     "assets/images/icon.svg", ""},
    {"SignatureBeatsExtension", page("/assets/js/not-a-script.js"), 200, "image/png",
     "assets/js/not-a-script.js", ""},
    {"RequestedExtensionTypes", page("/assets/css/generated.css"), 200, "text/css",
     "assets/css/generated.css.html", ""},
    {"KeysAreCaseSensitive", page("/pages/APP.html"), 500, "text/plain", "",
     "asset not found: pages/APP.html"},
    {"DotSegmentsAreNotResolved", page("/pages/en/../app.html"), 500, "text/plain", "",
     "asset not found: pages/en/../app.html"},
    {"InvalidUtf8", page("/assets/%FF%FEbad%E6%BE.png"), 500, "text/plain", "",
     "asset not found: assets/\uFFFD\uFFFDbad\uFFFD.png"},
    {"MalformedEscapeKept", page("/assets/100%zz%4"), 500, "text/plain", "",
     "asset not found: assets/100%zz%4"},
};

// Which implementation of AssetSource answers; each request case runs against both.
enum class SourceKind { Embedded, Directory };

// Prints a word where GoogleTest would otherwise show the enum as a number or raw bytes.
void PrintTo(SourceKind kind, std::ostream* out) {
  *out << (kind == SourceKind::Embedded ? "embedded" : "directory");
}

// Returns a reference, so the source must outlive the test.
const AssetSource& source_for(SourceKind kind) {
  // Built once, on the first call, and shared by the later cases; being static, it stays valid
  // after the return.
  static const DirectoryAssets directory(kFixtureDir);
  return kind == SourceKind::Embedded ? embedded_pages() : directory;
}

// The parameter pairs a source with a request, so a failure tells which of the two sources
// disagrees with the table.
class RequestTable : public ::testing::TestWithParam<std::tuple<SourceKind, RequestCase>> {};

TEST_P(RequestTable, Answers) {
  const auto& [kind, request] = GetParam();
  // The origin is passed along with the URL because it is both stripped from the request and
  // echoed in the headers.
  const AssetResponse response = answer_request(source_for(kind), request.url, kOrigin);

  EXPECT_EQ(response.status, request.status);
  // Fatal on purpose: the next lines index both headers, which would run past the end of a shorter
  // list. Their order is part of the check.
  ASSERT_EQ(response.headers.size(), 2u);
  EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(response.headers[0].second, kOrigin);
  EXPECT_EQ(response.headers[1].first, "Content-Type");
  EXPECT_EQ(response.headers[1].second, request.content_type);
  // The expected bytes are read only for a 200, because error cases name no file. The EmptyFile
  // case shows that an empty body is still a success.
  if (request.status == 200) {
    EXPECT_EQ(response.body, fixture_bytes(request.file));
  } else {
    EXPECT_EQ(response.body, request.error_body);
  }
}

// Combine forms the cross product, so a row added to kCases is tested against both sources with no
// further change.
INSTANTIATE_TEST_SUITE_P(Fixture, RequestTable,
                         ::testing::Combine(::testing::Values(SourceKind::Embedded,
                                                              SourceKind::Directory),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           // The prefix keeps test names unique, which GoogleTest requires:
                           // NoExtension becomes Embedded_NoExtension and Directory_NoExtension.
                           const bool embedded = std::get<0>(info.param) == SourceKind::Embedded;
                           return (embedded ? "Embedded_" : "Directory_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace quorvex::store
