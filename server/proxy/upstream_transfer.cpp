/*
 * Sends one HTTP POST with libcurl and passes the answer's body to the caller's callbacks as it
 * arrives. A prepare call builds the easy handle and the buffers it points to; whoever drives the
 * handle then passes libcurl's code to result(). The shared TransferState is the user pointer of
 * the write and progress callbacks, which note in it why they ended a transfer. The final verdict
 * needs those notes, because libcurl's code alone does not tell a stall from a cancel.
 */
#include "proxy/upstream_transfer.hpp"

#include <chrono>
#include <vector>

#include "proxy/curl_handles.hpp"

namespace quorvex::server {
namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

struct TransferState {
  CURL* curl = nullptr;
  const UpstreamCallbacks* callbacks = nullptr;
  std::chrono::milliseconds stall_timeout{0};
  Clock::time_point last_arrival = Clock::now();  // the start, then the last body bytes
  bool stalled = false;
  bool stopped_by_us = false;
  bool body_started = false;
  long status = 0;
  std::string content_type;
};

namespace {

void read_answer_head(TransferState& state) {
  curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &state.status);
  const char* type = nullptr;
  // libcurl owns the type string, so it is copied. The pointer is null when the answer had no
  // Content-Type, and content_type then stays empty.
  if (curl_easy_getinfo(state.curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
    state.content_type = type;
  }
}

// libcurl callbacks: C entry points, so nothing may escape them.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<TransferState*>(user);
  const size_t length = size * count;
  state.last_arrival = Clock::now();
  try {
    // The headers are complete once body bytes come, so status and type are read here once;
    // result() reads them itself when no body came.
    if (!state.body_started) {
      read_answer_head(state);
      state.body_started = true;
    }
    if (state.callbacks->on_body(state.status, state.content_type,
                                 std::string_view(data, length))) {
      return length;
    }
  } catch (...) {
  }
  // on_body returned false or threw. Without this flag the write error would fall to classify()'s
  // default and be reported as broken.
  state.stopped_by_us = true;
  return CURL_WRITEFUNC_ERROR;
}

// True when the transfer should end now: nothing arrived for the stall
// timeout, or the callbacks' keep_going says so. Records which.
bool should_stop(TransferState& state) {
  // With a timeout of 30000 ms, a silence of exactly 30000 ms goes on and a longer one ends; 0
  // turns the check off.
  if (state.stall_timeout.count() > 0 && Clock::now() - state.last_arrival > state.stall_timeout) {
    state.stalled = true;
    return true;
  }
  try {
    // Without a keep_going nothing is asked and the transfer goes on; one that throws counts as a
    // cancel.
    if (!state.callbacks->keep_going || state.callbacks->keep_going()) return false;
  } catch (...) {
  }
  state.stopped_by_us = true;
  return true;
}

// Called whenever libcurl works on the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return should_stop(*static_cast<TransferState*>(user)) ? 1 : 0;
}

UpstreamEnd classify(CURLcode code, const TransferState& state) {
  // The flags come before the code: a stall and a cancel through on_progress both end as
  // CURLE_ABORTED_BY_CALLBACK, which the switch would call broken.
  if (state.stalled) return UpstreamEnd::timed_out;
  if (state.stopped_by_us) return UpstreamEnd::stopped;
  switch (code) {
    // An HTTP error such as 500 also ends here, as CURLOPT_FAILONERROR is not set; the caller has
    // to look at the status.
    case CURLE_OK:
      return UpstreamEnd::finished;
    case CURLE_OPERATION_TIMEDOUT:
      return UpstreamEnd::timed_out;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return UpstreamEnd::unreachable;
    default:
      return UpstreamEnd::broken;
  }
}

}  // namespace

UpstreamTransfer::UpstreamTransfer() : state_(std::make_unique<TransferState>()) {}
UpstreamTransfer::~UpstreamTransfer() = default;

// Expects a new object: the clock restarts here, but flags, status and headers of an earlier
// transfer would stay.
CURL* UpstreamTransfer::begin(const UpstreamPost& post, const UpstreamCallbacks& callbacks) {
  curl_ = make_curl_easy();
  if (!curl_) return nullptr;
  CURL* curl = curl_.get();
  callbacks_ = callbacks;
  stall_timeout_ = post.stall_timeout;
  TransferState& state = *state_;
  state.curl = curl;
  state.callbacks = &callbacks_;
  state.stall_timeout = post.stall_timeout;
  state.last_arrival = Clock::now();
  return curl;
}

bool UpstreamTransfer::prepare(const UpstreamPost& post, const UpstreamCallbacks& callbacks) {
  CURL* curl = begin(post, callbacks);
  if (!curl) return false;
  // CURLOPT_POSTFIELDS keeps the pointer and copies nothing, so the body lives in a member until
  // the transfer ends. The explicit size below lets it hold zero bytes.
  post_body_ = post.body;

  headers_.add("Content-Type: " + post.content_type);
  headers_.add("Accept: text/event-stream, application/json");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body_.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size()));
  common_options(post);
  return true;
}

bool UpstreamTransfer::prepare_multipart(const UpstreamPost& post,
                                         const std::vector<UpstreamTextPart>& texts,
                                         const std::vector<UpstreamFilePart>& files,
                                         const UpstreamCallbacks& callbacks) {
  CURL* curl = begin(post, callbacks);
  if (!curl) return false;
  mime_.reset(curl_mime_init(curl));
  if (!mime_) return false;
  for (const UpstreamTextPart& text : texts) {
    curl_mimepart* part = curl_mime_addpart(mime_.get());
    curl_mime_name(part, text.name.c_str());
    curl_mime_data(part, text.value.data(), text.value.size());
  }
  for (const UpstreamFilePart& file : files) {
    curl_mimepart* part = curl_mime_addpart(mime_.get());
    curl_mime_name(part, file.name.c_str());
    curl_mime_filename(part, file.filename.c_str());
    curl_mime_type(part, file.content_type.c_str());
    // curl_mime_data copies the bytes, so what file.bytes views may go once this returns.
    curl_mime_data(part, file.bytes.data(), file.bytes.size());
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime_.get());
  // No Content-Type is added: libcurl writes the multipart one with its boundary.
  // post.content_type and post.body are not used on this path.
  headers_.add("Accept: application/json");
  common_options(post);
  return true;
}

void UpstreamTransfer::common_options(const UpstreamPost& post) {
  CURL* curl = curl_.get();
  if (!post.api_key.empty()) headers_.add("Authorization: Bearer " + post.api_key);
  headers_.add("Expect:");  // no 100-continue round trip for large bodies
  curl_easy_setopt(curl, CURLOPT_URL, post.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // libcurl keeps the list pointer without copying the list, so this follows the last add().
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, state_.get());
  // Progress callbacks are off by default; without this neither the stall check nor keep_going
  // would run under curl_easy_perform.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state_.get());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(post.connect_timeout.count()));
  if (post.total_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(post.total_timeout.count()));
  }
}

bool UpstreamTransfer::should_stop() { return state_ && quorvex::server::should_stop(*state_); }

UpstreamResult UpstreamTransfer::result(CURLcode code) {
  TransferState& state = *state_;
  if (!state.body_started) read_answer_head(state);
  UpstreamResult result;
  result.end = classify(code, state);
  result.status = state.status;
  result.content_type = state.content_type;
  if (state.stalled) {
    result.detail = "nothing arrived for " + std::to_string(stall_timeout_.count()) + " ms";
  } else if (code != CURLE_OK) {
    result.detail = error_text_[0] != '\0' ? error_text_ : curl_easy_strerror(code);
  }
  return result;
}

namespace {

UpstreamResult no_handle() { return {UpstreamEnd::unreachable, 0, {}, "curl_easy_init failed"}; }

}  // namespace

UpstreamResult post_upstream(const UpstreamPost& post, const UpstreamCallbacks& callbacks) {
  UpstreamTransfer transfer;
  if (!transfer.prepare(post, callbacks)) return no_handle();
  // Blocks until the transfer ends, with the callbacks run on this thread; the local transfer owns
  // what the handle points to meanwhile.
  return transfer.result(curl_easy_perform(transfer.handle()));
}

UpstreamResult post_upstream_multipart(const UpstreamPost& post,
                                       const std::vector<UpstreamTextPart>& texts,
                                       const std::vector<UpstreamFilePart>& files,
                                       const UpstreamCallbacks& callbacks) {
  UpstreamTransfer transfer;
  if (!transfer.prepare_multipart(post, texts, files, callbacks)) return no_handle();
  return transfer.result(curl_easy_perform(transfer.handle()));
}

}  // namespace quorvex::server
