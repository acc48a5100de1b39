#include "proxy/upstream_transfer.hpp"

#include <chrono>
#include <vector>

#include "proxy/curl_handles.hpp"

namespace quorvex::server {
namespace {

using Clock = std::chrono::steady_clock;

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

void read_answer_head(TransferState& state) {
  curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &state.status);
  const char* type = nullptr;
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
  state.stopped_by_us = true;
  return CURL_WRITEFUNC_ERROR;
}

// Called about once a second even while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& state = *static_cast<TransferState*>(user);
  if (state.stall_timeout.count() > 0 && Clock::now() - state.last_arrival > state.stall_timeout) {
    state.stalled = true;
    return 1;
  }
  try {
    if (!state.callbacks->keep_going || state.callbacks->keep_going()) return 0;
  } catch (...) {
  }
  state.stopped_by_us = true;
  return 1;
}

UpstreamEnd classify(CURLcode code, const TransferState& state) {
  if (state.stalled) return UpstreamEnd::timed_out;
  if (state.stopped_by_us) return UpstreamEnd::stopped;
  switch (code) {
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

UpstreamResult perform(CURL* curl, const UpstreamPost& post, const UpstreamCallbacks& callbacks,
                       CurlHeaders& headers) {
  TransferState state;
  state.curl = curl;
  state.callbacks = &callbacks;
  state.stall_timeout = post.stall_timeout;
  char error_text[CURL_ERROR_SIZE] = {};

  if (!post.api_key.empty()) headers.add("Authorization: Bearer " + post.api_key);
  headers.add("Expect:");  // no 100-continue round trip for large bodies

  curl_easy_setopt(curl, CURLOPT_URL, post.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(post.connect_timeout.count()));
  if (post.total_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(post.total_timeout.count()));
  }

  const CURLcode code = curl_easy_perform(curl);
  if (!state.body_started) read_answer_head(state);

  UpstreamResult result;
  result.end = classify(code, state);
  result.status = state.status;
  result.content_type = state.content_type;
  if (state.stalled) {
    result.detail = "nothing arrived for " + std::to_string(post.stall_timeout.count()) + " ms";
  } else if (code != CURLE_OK) {
    result.detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
  }
  return result;
}

UpstreamResult no_handle() { return {UpstreamEnd::unreachable, 0, {}, "curl_easy_init failed"}; }

}  // namespace

UpstreamResult post_upstream(const UpstreamPost& post, const UpstreamCallbacks& callbacks) {
  CurlEasy curl = make_curl_easy();
  if (!curl) return no_handle();
  CurlHeaders headers;
  headers.add("Content-Type: " + post.content_type);
  headers.add("Accept: text/event-stream, application/json");
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post.body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(post.body.size()));
  return perform(curl.get(), post, callbacks, headers);
}

UpstreamResult post_upstream_multipart(const UpstreamPost& post,
                                       const std::vector<UpstreamTextPart>& texts,
                                       const std::vector<UpstreamFilePart>& files,
                                       const UpstreamCallbacks& callbacks) {
  CurlEasy curl = make_curl_easy();
  if (!curl) return no_handle();
  CurlMime mime(curl_mime_init(curl.get()));
  if (!mime) return no_handle();
  for (const UpstreamTextPart& text : texts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, text.name.c_str());
    curl_mime_data(part, text.value.data(), text.value.size());
  }
  for (const UpstreamFilePart& file : files) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, file.name.c_str());
    curl_mime_filename(part, file.filename.c_str());
    curl_mime_type(part, file.content_type.c_str());
    curl_mime_data(part, file.bytes.data(), file.bytes.size());
  }
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  CurlHeaders headers;
  headers.add("Accept: application/json");
  return perform(curl.get(), post, callbacks, headers);
}

}  // namespace quorvex::server
