// Owning wrappers for the libcurl handles used by the proxy and speech routes.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace quorvex::server {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// A header list that grows by `add`; curl_slist_append may hand back a new head.
class CurlHeaders {
 public:
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) return false;
    // The old head is now part of the grown list, which frees it.
    static_cast<void>(list_.release());
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

// A fresh easy handle; libcurl's global state is set up once on first use.
CurlEasy make_curl_easy();

}  // namespace quorvex::server
