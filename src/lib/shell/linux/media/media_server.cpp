/*
 * Answers loopback HTTP requests for media files, doing each lookup and decompression on a worker
 * thread. A request passes the method and token checks, then is answered at once from the kept
 * files or paused in a queue for its key. The first request in a queue starts a GTask; later ones
 * for the same key only join it. When the task ends, its callback on the main thread keeps the
 * file, answers the queue and resumes the messages. The kept files and the queues are touched on
 * the main thread only, so they need no lock.
 */
#include "media_server.hpp"

#include <libsoup/soup.h>
#include <sys/random.h>

#include <array>
#include <cstdio>
#include <list>
#include <map>
#include <vector>

#include "store/byte_range.hpp"

namespace quorvex::shell::media {
namespace {

// Files kept decompressed: a video and an audio track playing at once.
constexpr std::size_t kKeptFiles = 2;
constexpr std::size_t kTokenBytes = 16;

using Answer = std::shared_ptr<const store::LookupResult>;

// Yields 32 lower-case hex digits, two for each of the 16 bytes. getrandom may deliver fewer bytes
// than asked or be interrupted with -1, so the loop adds up what arrived and asks again for the
// remainder.
std::string random_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  std::string token;
  for (const unsigned char byte : bytes) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", byte);
    token += hex.data();
  }
  return token;
}

// Compares without stopping at the first difference.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

class SoupMediaServer final : public MediaServer {
 public:
  SoupMediaServer(FileAnswerer answer, std::string_view page_origin)
      : answer_(std::make_shared<const FileAnswerer>(std::move(answer))),
        page_origin_(page_origin),
        token_(random_token()) {}

  // The server pointer stays null until listen() has run, so an object that never listened has
  // nothing to release.
  ~SoupMediaServer() override {
    if (server_ != nullptr) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
    }
  }

  bool listen(std::string& error) {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
    GError* failure = nullptr;
    if (soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &failure) == FALSE) {
      error = failure != nullptr ? failure->message : "cannot listen on the loopback interface";
      g_clear_error(&failure);
      return false;
    }
    GSList* uris = soup_server_get_uris(server_);
    const int port = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/" + token_;
    return port > 0;
  }

  const std::string& base_address() const override { return base_; }

 private:
  // One request waiting for its file to be decompressed.
  struct Waiting {
    SoupServerMessage* message;  // one reference held
    bool gone = false;           // the client hung up meanwhile
  };

  // Everything the worker thread touches is its own.
  struct Decompression {
    SoupMediaServer* server;  // used back on the main thread only
    std::shared_ptr<const FileAnswerer> answer_file;
    std::string key;
    std::string url;
    Answer answer;
  };

  static void on_request(SoupServer* /*server*/, SoupServerMessage* message, const char* path,
                         GHashTable* /*query*/, gpointer self_pointer) {
    auto* self = static_cast<SoupMediaServer*>(self_pointer);
    const std::string_view method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") {
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
      return;
    }
    const std::string_view requested(path);
    const std::string_view token = requested.substr(1, self->token_.size());
    // The length test must come first: it guarantees that the index after the token exists. With a
    // 32-digit token, "/<token>/a.mp4" has its second slash at index 33, so a path needs at least
    // 34 characters.
    if (requested.size() <= self->token_.size() + 1 || !same_token(token, self->token_) ||
        requested[self->token_.size() + 1] != '/') {
      soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    // The key keeps its leading slash ("/a.mp4"), so it can be appended straight to the page
    // origin to form the lookup URL.
    const std::string key(requested.substr(self->token_.size() + 1));
    if (Answer kept = self->kept(key)) {
      respond(message, *kept, kept);
      return;
    }
    self->wait_for(key, message);
  }

  // Returns null on a miss. A hit moves the list node to the front without copying it, so the file
  // used longest ago is at the back, where keep() drops it.
  Answer kept(const std::string& key) {
    for (auto at = kept_.begin(); at != kept_.end(); ++at) {
      if (at->first == key) {
        kept_.splice(kept_.begin(), kept_, at);  // most recent first
        return kept_.front().second;
      }
    }
    return nullptr;
  }

  // With B and A kept, adding C gives C, B, A and drops A. Dropping releases only the list's
  // share: a response still being sent holds its own. A key is not added twice, because a lookup
  // starts only after a miss and one at a time per key.
  void keep(const std::string& key, Answer answer) {
    kept_.emplace_front(key, std::move(answer));
    while (kept_.size() > kKeptFiles) kept_.pop_back();
  }

  void wait_for(const std::string& key, SoupServerMessage* message) {
    auto* waiting = new Waiting{static_cast<SoupServerMessage*>(g_object_ref(message))};
    g_signal_connect(message, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer w) {
                       static_cast<Waiting*>(w)->gone = true;
                     }),
                     waiting);
    // Without the pause libsoup would send the response as soon as the request handler returns,
    // before there is an answer. on_decompressed undoes it.
    soup_server_message_pause(message);
    auto& queue = waiting_[key];
    queue.push_back(waiting);
    if (queue.size() > 1) {
      return;  // already being decompressed
    }
    // The path is already percent-encoded and free of the query; the store
    // rules (decoding, fallbacks, typing) apply as for the page scheme.
    auto* job = new Decompression{this, answer_, key, page_origin_ + key, nullptr};
    GTask* task = g_task_new(nullptr, nullptr, on_decompressed, job);
    // No destroy function is given, because on_decompressed deletes the job. The task holds its
    // own reference while it runs, so ours can go right after the start.
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, decompress);
    g_object_unref(task);
  }

  // Runs on a worker thread and touches only the job. The result is complete before it is shared
  // as const, so the main thread and later responses can read it without locking.
  static void decompress(GTask* /*task*/, gpointer /*source*/, gpointer data,
                         GCancellable* /*cancellable*/) {
    auto* job = static_cast<Decompression*>(data);
    store::LookupResult found = (*job->answer_file)(job->url);
    if (!store::decode_rest(found)) {  // corrupt further on: as good as missing
      // The path is taken out before the result is reset, since respond() names it in its "asset
      // not found" text.
      std::string path = std::move(found.normalized_path);
      found = store::LookupResult();
      found.normalized_path = std::move(path);
    }
    job->answer = std::make_shared<const store::LookupResult>(std::move(found));
  }

  static void on_decompressed(GObject* /*source*/, GAsyncResult* /*result*/, gpointer data) {
    auto* job = static_cast<Decompression*>(data);
    SoupMediaServer* self = job->server;
    // Only found files are kept; a failed lookup is tried afresh at the next request.
    if (job->answer->found) {
      self->keep(job->key, job->answer);
    }
    auto found = self->waiting_.find(job->key);
    if (found != self->waiting_.end()) {
      for (Waiting* waiting : found->second) {
        // The handler's data is this Waiting, so it is disconnected before the delete below; a
        // later hang-up would otherwise write to freed memory.
        g_signal_handlers_disconnect_by_data(waiting->message, waiting);
        if (!waiting->gone) {
          respond(waiting->message, *job->answer, job->answer);
          // Resumed only once status, headers and body are set. For a client that hung up, just
          // the reference taken in wait_for() is given back.
          soup_server_message_unpause(waiting->message);
        }
        g_object_unref(waiting->message);
        delete waiting;
      }
      self->waiting_.erase(found);
    }
    delete job;
  }

  // Answers with the whole file or the part its Range header asks for; the
  // body shares the kept bytes (or the page set's own) instead of copying them.
  static void respond(SoupServerMessage* message, const store::LookupResult& answer,
                      const Answer& owner) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    if (!answer.found) {
      // As the page scheme answers a missing file.
      const std::string text = "asset not found: " + answer.normalized_path;
      soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
      soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, text.data(),
                                       text.size());
      return;
    }
    const std::string_view file = answer.bytes();
    const char* range_header =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
    const std::size_t size = file.size();
    const store::ByteRange range = store::parse_byte_range(
        range_header != nullptr ? std::optional<std::string_view>(range_header) : std::nullopt,
        size);
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    if (range.kind == store::ByteRange::Kind::unsatisfiable) {
      soup_server_message_set_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
      soup_message_headers_replace(headers, "Content-Range",
                                   ("bytes */" + std::to_string(size)).c_str());
      return;
    }
    std::size_t first = 0;
    std::size_t length = size;
    if (range.kind == store::ByteRange::Kind::part) {
      first = range.first;
      // Both ends of the range are inclusive. For bytes 100 to 199 of a 1000-byte file the length
      // is 199 - 100 + 1 = 100, and the header reads "bytes 100-199/1000".
      length = range.last - range.first + 1;
      soup_message_headers_replace(headers, "Content-Range",
                                   ("bytes " + std::to_string(range.first) + "-" +
                                    std::to_string(range.last) + "/" + std::to_string(size))
                                       .c_str());
    }
    soup_server_message_set_status(
        message,
        range.kind == store::ByteRange::Kind::part ? SOUP_STATUS_PARTIAL_CONTENT : SOUP_STATUS_OK,
        nullptr);
    soup_message_headers_set_content_type(headers, answer.content_type.c_str(), nullptr);
    // The heap copy of the shared pointer is the body's share in the file. It is deleted when
    // libsoup lets go of the bytes, so the memory outlasts an eviction from the kept files.
    auto* holder = new Answer(owner);
    GBytes* bytes = g_bytes_new_with_free_func(
        file.data() + first, length, [](gpointer h) { delete static_cast<Answer*>(h); }, holder);
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
    g_bytes_unref(bytes);
  }

  // Shared with each job, so a running lookup holds the callable itself.
  std::shared_ptr<const FileAnswerer> answer_;
  std::string page_origin_;
  std::string token_;
  std::string base_;
  SoupServer* server_ = nullptr;
  std::list<std::pair<std::string, Answer>> kept_;
  // A key is present exactly while its lookup is under way; its queue has one entry per paused
  // request, in order of arrival.
  std::map<std::string, std::vector<Waiting*>> waiting_;
};

}  // namespace

std::unique_ptr<MediaServer> MediaServer::start(FileAnswerer answer, std::string_view page_origin,
                                                std::string& error) {
  auto server = std::make_unique<SoupMediaServer>(std::move(answer), page_origin);
  if (!server->listen(error)) {
    return nullptr;
  }
  return server;
}

}  // namespace quorvex::shell::media
