/*
 * Runs libcurl's global setup once, even when threads race, then returns a new handle, null on
 * failure.
 */
#include "proxy/curl_handles.hpp"

#include <mutex>

namespace quorvex::server {

CurlEasy make_curl_easy() {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlEasy(curl_easy_init());
}

}  // namespace quorvex::server
