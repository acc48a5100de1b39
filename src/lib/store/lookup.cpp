// The request rules: which key answers a path, and the response around it.
#include "asset_store.hpp"
#include "brotli_stream.hpp"
#include "content_type.hpp"
#include "percent_decode.hpp"

namespace quorvex::store {
namespace {

// Calling an empty std::function throws, and the lookups default to an empty log, hence the test.
void debug(const DebugLog& log, const std::string& line) {
  if (log) log(line);
}

// P: the decoded path without its one leading "/" ("index.html" when empty).
std::string normalize(std::string_view path) {
  // The trailing slash goes before decoding, so "/" turns into "" and then "index.html", while
  // "/pages/" turns into "pages". A slash written as %2F at the end is not removed.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_utf8(path);
  if (decoded.empty()) return "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

// With `copied` a hit comes from load() alone; the other value also permits views into the source
// and streams left unfinished.
enum class Bytes { copied, in_place_when_held };

// Brotli values from this size on are decoded while they are sent.
constexpr std::size_t kDecodeWhileSendingFrom = 256 * 1024;

// The first piece of a large held Brotli value, and the decoder for the rest;
// nothing when the value is small, not held, or fails at once.
std::optional<std::pair<std::string, std::shared_ptr<BrotliStream>>> start_decoding(
    const AssetSource& source, const std::string& key) {
  const auto held = source.held_brotli(key);
  // The size compared is the compressed one: 262144 bytes or more are streamed, and a smaller
  // value is left to load().
  if (!held || held->size() < kDecodeWhileSendingFrom) return std::nullopt;
  auto stream = std::make_shared<BrotliStream>(*held);
  std::string first;
  switch (stream->next(first)) {
    case BrotliStream::Step::failed:
      return std::nullopt;  // load() finds it corrupt as well
    case BrotliStream::Step::done:
      // The first piece was the whole file, so a null decoder tells the caller that nothing is
      // left.
      return std::pair{std::move(first), nullptr};
    case BrotliStream::Step::more:
      return std::pair{std::move(first), std::move(stream)};
  }
  return std::nullopt;
}

// Tries each candidate key in turn, and for each key the cheapest way to get its bytes first: a
// view, then a stream, then a full load. "/pages/app" misses as it stands and is answered by
// "/pages/app.html". A corrupt value that load() rejects counts as a miss, so the search moves on
// to the next key.
LookupResult lookup(const AssetSource& source, std::string_view path, const DebugLog& log,
                    Bytes bytes) {
  LookupResult result;
  result.normalized_path = normalize(path);
  const std::string& p = result.normalized_path;

  struct Candidate {
    std::string key;
    std::string log_before;  // written when the previous candidate missed
  };
  const Candidate candidates[] = {
      {"/" + p, ""},
      {"/" + p + ".html", "Asset `" + p + "` not found; fallback to " + p + ".html"},
      {"/" + p + "/index.html", "Asset `" + p + "` not found; fallback to " + p + "/index.html"},
      {"/index.html", "Asset `" + p + "` not found; fallback to index.html"},
  };

  for (const Candidate& candidate : candidates) {
    if (!candidate.log_before.empty()) debug(log, candidate.log_before);
    if (bytes == Bytes::in_place_when_held) {
      if (const auto held = source.in_place(candidate.key)) {
        result.found = true;
        result.key = candidate.key;
        // The type is worked out from the requested path and the bytes, not from the key that
        // answered.
        result.content_type = content_type_for(p, *held);
        result.in_place = true;
        result.in_place_body = *held;
        return result;
      }
      if (auto started = start_decoding(source, candidate.key)) {
        result.found = true;
        result.key = candidate.key;
        // This has to read the first piece before the move below empties it; for a streamed file,
        // that piece is all the typing gets to see.
        result.content_type = content_type_for(p, started->first);
        result.body = std::move(started->first);
        result.rest = std::move(started->second);
        return result;
      }
    }
    if (auto body = source.load(candidate.key)) {
      result.found = true;
      result.key = candidate.key;
      result.content_type = content_type_for(p, *body);
      result.body = std::move(*body);
      return result;
    }
  }
  return result;
}

}  // namespace

LookupResult lookup_path(const AssetSource& source, std::string_view path, const DebugLog& log) {
  return lookup(source, path, log, Bytes::copied);
}

LookupResult lookup_path_in_place(const AssetSource& source, std::string_view path,
                                  const DebugLog& log) {
  return lookup(source, path, log, Bytes::in_place_when_held);
}

bool decode_rest(LookupResult& found) {
  if (!found.rest) return true;
  // Each step adds a piece to `body` until the decoder reports done or failed. The decoder is
  // dropped in both cases, so the first result must be heeded: a second call finds no `rest` and
  // returns true.
  BrotliStream::Step step = BrotliStream::Step::more;
  while (step == BrotliStream::Step::more) step = found.rest->next(found.body);
  found.rest.reset();
  return step == BrotliStream::Step::done;
}

std::string_view page_path_of(std::string_view url, std::string_view page_origin) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.starts_with(page_origin) && url.size() > page_origin.size()) {
    return url.substr(page_origin.size());
  }
  return {};
}

AssetResponse answer_request(const AssetSource& source, std::string_view url,
                             std::string_view page_origin, const DebugLog& log,
                             BodyDecoding decoding) {
  const std::string_view path = page_path_of(url, page_origin);

  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));

  LookupResult found = decoding == BodyDecoding::while_read
                           ? lookup_path_in_place(source, path, log)
                           : lookup_path(source, path, log);
  // A page is decoded whole: one found corrupt further on is as good as
  // missing, never half a page.
  if (found.rest && found.content_type.starts_with("text/html") && !decode_rest(found)) {
    // Clearing the flag sends the request to the failure branch below, so the partly filled `body`
    // is never sent.
    found.found = false;
  }
  if (found.found) {
    response.status = 200;
    response.key = std::move(found.key);
    response.headers.emplace_back("Content-Type", std::move(found.content_type));
    // AssetResponse owns its body, so bytes found in place are copied at this point.
    response.body = found.in_place ? std::string(found.in_place_body) : std::move(found.body);
    response.rest = std::move(found.rest);
  } else {
    // Reached when all four candidates missed, "/index.html" included, or when a page failed to
    // decode to its end.
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = "asset not found: " + found.normalized_path;
  }
  return response;
}

}  // namespace quorvex::store
