/*
 * Delivers one message per call over its own libcurl handle. The formatted text stays in a local
 * string while libcurl pulls it piece by piece through a read callback, and a progress callback
 * polls the optional cancel flag. What libcurl holds by pointer lives in the same scope as the
 * blocking transfer, so it outlives its use. A failed transfer ends in a std::runtime_error, with
 * no retry here.
 */
#include "mail/smtp_mailer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace quorvex::server {
namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The enveloped address of "Name <user@host>" or "user@host", as SMTP's envelope wants it.
std::string envelope_address(const std::string& address) {
  // Searching from the end finds the last pair of brackets. For "Name <user@host>" open is 5 and
  // close is 15, so the 9 characters between them are copied; without a proper pair the whole text
  // counts as the address.
  const auto open = address.rfind('<');
  const auto close = address.rfind('>');
  // Appended, not `"<" + … + ">"`: GCC 12 at -O3 reports a false -Wrestrict
  // inside libstdc++ for a literal added to a temporary string.
  std::string enveloped(1, '<');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    enveloped.append(address, open + 1, close - open - 1);
  } else {
    enveloped.append(address);
  }
  enveloped.push_back('>');
  return enveloped;
}

// A view of the text still to be sent, not a copy: the string behind it must stay alive and
// unchanged until the transfer ends.
struct Upload {
  std::string_view remaining;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Copies no more than libcurl's buffer holds or the text has left. Once nothing remains this
  // returns 0, which libcurl takes as the end of the message.
  const size_t n = std::min(size * count, upload->remaining.size());
  std::memcpy(buffer, upload->remaining.data(), n);
  upload->remaining.remove_prefix(n);
  return n;
}

// Any result other than 0 makes libcurl abort the transfer, which send then reports as an
// exception like other failures.
int abort_when_cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

SmtpMailer::SmtpMailer(MailSettings settings, const std::atomic<bool>* cancel)
    : settings_(std::move(settings)), cancel_(cancel) {}

void SmtpMailer::send(const MailMessage& message) {
  const std::string text = format_message(message);
  std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("SMTP: libcurl could not start");
  // The list copies the address string, but libcurl does not copy the list, so it has to stay
  // alive until the transfer is over.
  std::unique_ptr<curl_slist, ListCleanup> recipients(
      curl_slist_append(nullptr, envelope_address(message.to).c_str()));
  Upload upload{text};
  const std::string sender = envelope_address(message.from);

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, settings_.smtp_url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (!settings_.smtp_user.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings_.smtp_user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, settings_.smtp_password.c_str());
  }
  // A password never crosses the network in the clear: with credentials the
  // connection must be TLS (smtps:// or STARTTLS); without them TLS is used
  // when the server offers it.
  curl_easy_setopt(
      handle, CURLOPT_USE_SSL,
      static_cast<long>(settings_.smtp_user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
  // This limit covers the whole transfer, including the up to 15 seconds allowed for connecting.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
  if (cancel_) {
    // libcurl leaves progress calls off by default; without this line the cancel callback would
    // never run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abort_when_cancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel_));
  }

  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    throw std::runtime_error(std::string("SMTP: ") + curl_easy_strerror(result));
  }
}

}  // namespace quorvex::server
