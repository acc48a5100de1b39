// One POST to a provider with libcurl, delivering the answer as it arrives.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "proxy/curl_handles.hpp"

namespace quorvex::server {

struct UpstreamPost {
  std::string url;
  std::string api_key;  // sent as "Authorization: Bearer <key>" when not empty
  std::string content_type = "application/json";
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds stall_timeout{0};  // no byte for this long: give up (0: none)
  std::chrono::milliseconds total_timeout{0};  // whole transfer (0: none)
};

struct UpstreamCallbacks {
  // Called with the status and content type before the first body bytes, then
  // with each piece of the body. Returning false ends the transfer.
  std::function<bool(long status, std::string_view content_type, std::string_view bytes)> on_body;
  // Polled during the transfer, also while nothing arrives; false cancels it.
  std::function<bool()> keep_going;
};

enum class UpstreamEnd {
  finished,     // the whole answer arrived
  stopped,      // on_body or keep_going ended it
  unreachable,  // no connection to the provider
  timed_out,    // connect, stall or total time-out
  broken,       // the connection failed after it was made
};

struct UpstreamResult {
  UpstreamEnd end = UpstreamEnd::finished;
  long status = 0;  // 0 when no answer arrived
  std::string content_type;
  std::string detail;  // libcurl's error text, for the server log only
};

UpstreamResult post_upstream(const UpstreamPost& post, const UpstreamCallbacks& callbacks);

// `post` with a multipart body instead of `body` (used for speech uploads).
struct UpstreamFilePart {
  std::string name, filename, content_type;
  std::string_view bytes;
};
struct UpstreamTextPart {
  std::string name, value;
};
UpstreamResult post_upstream_multipart(const UpstreamPost& post,
                                       const std::vector<UpstreamTextPart>& texts,
                                       const std::vector<UpstreamFilePart>& files,
                                       const UpstreamCallbacks& callbacks);

struct TransferState;

// One prepared transfer: an easy handle with everything it points to, ready
// for curl_easy_perform or a multi handle (UpstreamDriver). The callbacks run
// on whichever thread drives it.
class UpstreamTransfer {
 public:
  UpstreamTransfer();
  ~UpstreamTransfer();
  UpstreamTransfer(const UpstreamTransfer&) = delete;
  UpstreamTransfer& operator=(const UpstreamTransfer&) = delete;

  bool prepare(const UpstreamPost& post, const UpstreamCallbacks& callbacks);
  bool prepare_multipart(const UpstreamPost& post, const std::vector<UpstreamTextPart>& texts,
                         const std::vector<UpstreamFilePart>& files,
                         const UpstreamCallbacks& callbacks);
  CURL* handle() const { return curl_.get(); }
  // Asks, as libcurl's progress callback does, whether the transfer should end
  // now (stalled, or keep_going said no); if so, end it with
  // CURLE_ABORTED_BY_CALLBACK and take result() of that.
  bool should_stop();
  // How it ended, from libcurl's result code.
  UpstreamResult result(CURLcode code);

 private:
  // A fresh handle with the callbacks and the stall clock set; null when curl fails.
  CURL* begin(const UpstreamPost& post, const UpstreamCallbacks& callbacks);
  void common_options(const UpstreamPost& post);

  CurlEasy curl_;
  CurlHeaders headers_;
  CurlMime mime_;
  std::unique_ptr<TransferState> state_;
  UpstreamCallbacks callbacks_;
  std::string post_body_;
  std::chrono::milliseconds stall_timeout_{0};
  char error_text_[CURL_ERROR_SIZE] = {};
};

}  // namespace quorvex::server
