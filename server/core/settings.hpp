// The server's settings: read from the configuration file, then overridden by
// the QUORVEX_* environment variables. Secrets live only here, never in logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quorvex::server {

// An OpenAI-compatible service: base URL ending before "/chat/completions"
// (or "/audio/transcriptions") and its key.
struct ProviderSettings {
  std::string base_url;
  std::string api_key;
  bool configured() const { return !base_url.empty(); }
};

struct MailSettings {
  std::string smtp_url;  // "smtps://mail.example.com:465"; empty: write to the outbox
  std::string smtp_user;
  std::string smtp_password;
  std::string from;
  std::string forms_to;  // receives the website forms; empty: the `from` address
  // Delivery attempts over SMTP before a message is left in the outbox folder,
  // and the wait after the first failed one (doubling, at most an hour).
  int attempts = 10;             // QUORVEX_MAIL_ATTEMPTS
  int retry_after_seconds = 30;  // QUORVEX_MAIL_RETRY_SECONDS
};

// The e-mail service that the website's forms send through from the visitor's
// browser (EmailJS), handed to the pages as /config/email-config.js. Nothing
// here is secret: the service's public key is meant for browsers.
struct EmailJsSettings {
  std::string public_key;
  std::string service_id;
  std::string recipient_email;
  std::string api_origin;                        // empty: the library's own default
  std::map<std::string, std::string> templates;  // form type -> template id
  bool configured() const { return !public_key.empty() && !service_id.empty(); }
};

struct Settings {
  bool development = false;  // --dev: ports 8001 / 5001 / 5002
  std::string listen_host = "127.0.0.1";
  int listen_port = 8080;                   // production mode only
  std::filesystem::path data_dir;           // database, uploads, mail outbox
  std::filesystem::path pages_dir;          // empty: the page set built into the program
  std::string public_origin;                // for links in mails; default http://host:port
  std::string tls_cert_file, tls_key_file;  // both set: serve HTTPS natively

  ProviderSettings deepseek;   // QUORVEX_DEEPSEEK_BASE_URL / _API_KEY
  ProviderSettings dashscope;  // QUORVEX_DASHSCOPE_BASE_URL / _API_KEY
  ProviderSettings asr;        // QUORVEX_ASR_BASE_URL / _API_KEY
  // QUORVEX_ASR_MODEL: the transcription model asked of the speech service.
  std::string asr_model = "whisper-1";
  MailSettings mail;  // QUORVEX_SMTP_URL / _USER / _PASSWORD, QUORVEX_MAIL_FROM
  // Config file "emailjs"; QUORVEX_EMAILJS_PUBLIC_KEY / _SERVICE_ID / _RECIPIENT_EMAIL /
  // _API_ORIGIN, and QUORVEX_EMAILJS_TEMPLATES as a JSON object.
  EmailJsSettings emailjs;
  bool trial_membership = false;  // QUORVEX_TRIAL_MEMBERSHIP=1: new accounts are members

  // Each user's AI requests are a token bucket (protecting the providers'
  // bill): `proxy_request_burst` may go at once — three expert meetings of 12
  // requests each, or a quick run of chat questions — and it refills at
  // `proxy_requests_per_minute` (QUORVEX_PROXY_REQUESTS_PER_MINUTE,
  // QUORVEX_PROXY_REQUEST_BURST).
  int proxy_requests_per_minute = 20;
  int proxy_request_burst = 40;
  // AI requests one user may have open at a time, on all servers together
  // (QUORVEX_PROXY_OPEN_REQUESTS_PER_USER).
  int proxy_open_requests_per_user = 4;
  // With PostgreSQL: how long an open request's place outlives a server that
  // stopped renewing it (it died) — QUORVEX_AI_LEASE_SECONDS.
  int ai_lease_seconds = 60;
  // The longest one streamed AI answer may run, keep-alive comments or not;
  // it then ends with an error event (stream_time_limit_seconds,
  // QUORVEX_STREAM_TIME_LIMIT_SECONDS).
  int stream_time_limit_seconds = 600;
  // Accounts one client address may create in an hour before it is slowed down
  // (each costs a password hash and a row).
  int registrations_per_hour = 30;

  // QUORVEX_DATABASE_URL: "postgresql://user@host:5432/db" to share one database
  // between several servers; empty: SQLite in the data directory.
  std::string database_url;

  // The configuration file's "telemetry" section as JSON text, read by the
  // telemetry module (empty: no meters configured).
  std::string telemetry_json;

  // QUORVEX_METRICS_LISTEN: "127.0.0.1:9464" serves /metrics (Prometheus text)
  // on a listener of its own; empty: no metrics listener.
  std::string metrics_listen;
  // QUORVEX_ACCESS_LOG: a file that gets one line per answered request, or "-"
  // for standard output; empty: no access log.
  std::string access_log;

  // Behind a reverse proxy every request comes from the proxy's address; with this
  // set, the client address is the last entry of X-Forwarded-For instead.
  bool trust_forwarded_for = false;
  // Per listening server. Each open AI request holds one; a quarter of them
  // (at least 8) stays reserved for everything else.
  int worker_threads = 256;
};

}  // namespace quorvex::server
