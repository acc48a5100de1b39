// The asset store: a read-only set of page-set files addressed by asset key
// ("/pages/app.html"), and the lookup and typing rules that answer a request for
// them. The shell's scheme handler and the server's static pages both use it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::store {

// Where the files come from: the table embedded at build time, or a folder on disk.
class AssetSource {
 public:
  AssetSource() = default;
  AssetSource(const AssetSource&) = delete;
  AssetSource& operator=(const AssetSource&) = delete;
  virtual ~AssetSource() = default;

  // The file's bytes, or nothing when the key is missing or its stored value
  // cannot be decoded (a corrupt entry counts as missing).
  virtual std::optional<std::string> load(std::string_view key) const = 0;

  // The file's bytes where the source keeps them as they are, in memory that
  // lives as long as the source (media in the embedded blob): answered a range
  // at a time with no copy. Nothing for files that must be decoded or read.
  virtual std::optional<std::string_view> in_place(std::string_view /*key*/) const {
    return std::nullopt;
  }

  // The file's Brotli value where the source keeps it in memory that lives as
  // long as the source, for decoding it while it is sent.
  virtual std::optional<std::string_view> held_brotli(std::string_view /*key*/) const {
    return std::nullopt;
  }
};

class BrotliStream;

// Receives the debug-level lines the lookup writes before each fallback.
using DebugLog = std::function<void(std::string_view line)>;

struct LookupResult {
  bool found = false;
  std::string key;              // the key that answered, e.g. "/pages/app.html"
  std::string normalized_path;  // P: decoded, one leading "/" removed ("index.html" when empty)
  std::string content_type;     // set when found
  std::string body;             // set when found, unless in_place
  // From lookup_path_in_place: the source's own bytes, and `body` stays empty.
  bool in_place = false;
  std::string_view in_place_body;
  // From lookup_path_in_place, for a large Brotli value: `body` holds only its
  // first piece, and this decodes the rest (see decode_rest).
  std::shared_ptr<BrotliStream> rest;

  std::string_view bytes() const { return in_place ? in_place_body : std::string_view(body); }
};

// Looks a path ("/pages/app", "/assets/files/%E6%BE%84...") up: trailing slash,
// percent-decoding, the four candidate keys in order, content typing.
LookupResult lookup_path(const AssetSource& source, std::string_view path,
                         const DebugLog& log = {});

// The same lookup, taking a file the source holds as it is (AssetSource::in_place)
// without copying it, and decoding only the first piece of a large Brotli value
// (`rest` then decodes the others); other files are loaded into `body` as by
// lookup_path.
LookupResult lookup_path_in_place(const AssetSource& source, std::string_view path,
                                  const DebugLog& log = {});

// Decodes what `rest` still holds into `body`. False when the value turns out
// corrupt or truncated: `body` is then not the file.
bool decode_rest(LookupResult& found);

// The path of a full request URL of the page origin, without query and
// fragment ("" for a URL of another origin).
std::string_view page_path_of(std::string_view url, std::string_view page_origin);

struct AssetResponse {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::string body;
  // From BodyDecoding::while_read, for a large Brotli value: `body` holds only
  // its first piece, and this decodes the others as the answer is read.
  std::shared_ptr<BrotliStream> rest = {};
  std::string key = {};  // the key that answered ("" when none did)
};

enum class BodyDecoding {
  whole,       // `body` is the whole file
  while_read,  // a large Brotli value that is no page comes a piece at a time (`rest`)
};

// Answers a full request URL of the page origin, e.g.
// answer_request(src, "quorvex://localhost/pages/app.html?v=1", "quorvex://localhost").
// Pages are always decoded whole, so a corrupt one is missing, never half a page.
AssetResponse answer_request(const AssetSource& source, std::string_view url,
                             std::string_view page_origin, const DebugLog& log = {},
                             BodyDecoding decoding = BodyDecoding::whole);

}  // namespace quorvex::store
