#include "cli/serve_command.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "asr/asr_routes.hpp"
#include "auth/account_service.hpp"
#include "auth/auth_routes.hpp"
#include "auth/store_session_verifier.hpp"
#include "core/data_layout.hpp"
#include "core/page_origin_check.hpp"
#include "db/storage.hpp"
#include "directory_assets.hpp"
#include "embedded_pages.hpp"
#include "forms/form_routes.hpp"
#include "forms/form_submitter.hpp"
#include "forms/upload_folder.hpp"
#include "http/http_server.hpp"
#include "mail/mailer.hpp"
#include "proxy/proxy_limits.hpp"
#include "proxy/proxy_routes.hpp"
#include "site/email_config_script.hpp"
#include "site/static_pages.hpp"

namespace quorvex::server {
namespace {

// The AI proxy takes an image inline and speech takes a recording: their routes
// check their own limits below this ceiling.
constexpr std::size_t kMaxAiBody = 32 * 1024 * 1024;
constexpr std::size_t kMaxAuthServerBody = 64 * 1024;

// What one listening server carries.
struct Listener {
  std::string name;  // for the start line: "pages and forms", …
  int port = 0;      // wanted; after binding, the port in use
  bool pages = false;
  bool forms = false;
  bool accounts = false;
  bool ai = false;
  std::size_t max_body = 0;
  std::unique_ptr<httplib::Server> http{};
  std::string origin{};  // after binding
};

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::vector<Listener> plan_listeners(const Settings& settings) {
  std::vector<Listener> listeners;
  if (settings.development) {
    listeners.push_back({.name = "pages and forms",
                         .port = 8001,
                         .pages = true,
                         .forms = true,
                         .max_body = kMaxFormBody});
    listeners.push_back(
        {.name = "/api/auth", .port = 5001, .accounts = true, .max_body = kMaxAuthServerBody});
    listeners.push_back(
        {.name = "/api/proxy and /api/asr", .port = 5002, .ai = true, .max_body = kMaxAiBody});
  } else {
    listeners.push_back({.name = "website, /api/auth, /api/proxy, /api/asr and forms",
                         .port = settings.listen_port,
                         .pages = true,
                         .forms = true,
                         .accounts = true,
                         .ai = true,
                         .max_body = kMaxAiBody});
  }
  return listeners;
}

// The server's own origins: as bound, and with the other loopback spelling.
std::vector<std::string> own_origins(const std::vector<Listener>& listeners,
                                     const Settings& settings, const std::string& scheme) {
  std::vector<std::string> origins = development_origins();
  if (!settings.public_origin.empty()) origins.push_back(settings.public_origin);
  for (const Listener& listener : listeners) {
    origins.push_back(listener.origin);
    const std::string port = std::to_string(listener.port);
    if (settings.listen_host == "127.0.0.1") origins.push_back(scheme + "localhost:" + port);
    if (settings.listen_host == "localhost") origins.push_back(scheme + "127.0.0.1:" + port);
  }
  return origins;
}

std::unique_ptr<store::AssetSource> directory_pages(const Settings& settings) {
  if (settings.pages_dir.empty()) return nullptr;
  return std::make_unique<store::DirectoryAssets>(settings.pages_dir);
}

// Waits for SIGINT or SIGTERM (blocked in every thread, see block_stop_signals).
void wait_for_stop_signal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  int received = 0;
  sigwait(&signals, &received);
}

}  // namespace

void block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int run_serve(Settings settings, std::ostream& out) {
  const DataLayout layout(settings.data_dir);
  layout.create();
  Storage storage = open_storage(settings, layout);
  AccountStore& accounts = *storage.accounts;
  SubmissionStore& submissions = *storage.submissions;
  const std::unique_ptr<Mailer> mailer = make_mailer(settings.mail, layout);
  UploadFolder uploads(layout.uploads);
  const std::unique_ptr<store::AssetSource> page_folder = directory_pages(settings);
  const store::AssetSource& pages = page_folder ? *page_folder : store::embedded_pages();

  std::vector<Listener> listeners = plan_listeners(settings);
  const std::string scheme = settings.tls_cert_file.empty() ? "http://" : "https://";
  for (Listener& listener : listeners) {
    listener.http = make_http_server(settings);
    listener.port = bind_http_server(*listener.http, settings.listen_host, listener.port);
    listener.origin = scheme + url_host(settings.listen_host) + ":" + std::to_string(listener.port);
  }
  // Against the configured public origin (none: a local server, nothing to compare).
  const OriginCheck origin = check_page_origin(
      page_set_origin(pages.load("/config.js").value_or("")), settings.public_origin);
  if (!origin.message.empty()) std::cerr << origin.message << std::endl;
  if (!origin.may_start) return 1;
  // Mailed links lead to the service that answers them.
  const Listener& account_listener = *std::find_if(listeners.begin(), listeners.end(),
                                                   [](const Listener& l) { return l.accounts; });
  const std::string reset_link_base =
      settings.public_origin.empty() ? account_listener.origin : settings.public_origin;
  if (settings.public_origin.empty() && !settings.development) {
    settings.public_origin = listeners[0].origin;
  }

  AccountService account_service(accounts, *mailer, settings, reset_link_base, *storage.limits);
  StoreSessionVerifier sessions(account_service);
  FormSubmitter form_submitter(submissions, *mailer, uploads, settings, *storage.limits);
  const CorsPolicy cors(own_origins(listeners, settings, scheme));

  for (Listener& listener : listeners) {
    httplib::Server& http = *listener.http;
    configure_http_server(http, cors, {settings.worker_threads, listener.max_body});
    http.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok\n", "text/plain; charset=utf-8");
    });
    if (listener.accounts) register_auth_routes(http, account_service, settings);
    if (listener.ai) {
      register_proxy_routes(http, settings, sessions,
                            ProxyLimits{.shared_rate_limit = storage.ai_rate_limit.get()});
      register_asr_routes(http, settings, sessions);
    }
    if (listener.forms) register_form_routes(http, form_submitter, settings);
    if (listener.pages) register_email_config_script(http, settings);
    if (listener.pages) register_static_pages(http, pages);
  }

  std::string line = settings.development ? "quorvex-server (development): " : "quorvex-server: ";
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    line += (i ? ", " : "") + listeners[i].name + " on " + listeners[i].origin;
  }
  line += "; data in " + layout.root.string();
  if (storage.postgres) line += ", records in " + storage.description;
  if (settings.trial_membership) line += "; trial membership: new accounts are members";
  out << line << std::endl;

  std::atomic<bool> stop_requested{false};
  std::atomic<std::size_t> running{listeners.size()};
  std::vector<std::thread> threads;
  for (Listener& listener : listeners) {
    threads.emplace_back([&listener, &stop_requested, &running] {
      listener.http->listen_after_bind();
      stop_requested = true;  // one listener ending (stopped, or failed) ends them all
      --running;
    });
  }
  std::thread signal_waiter([&stop_requested] {
    wait_for_stop_signal();
    stop_requested = true;
  });
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // stop() does nothing to a server that has not started listening yet: repeat
  // until every listener has ended.
  while (running > 0) {
    for (Listener& listener : listeners) listener.http->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& thread : threads) thread.join();
  pthread_kill(signal_waiter.native_handle(), SIGTERM);  // wakes it when no signal came
  signal_waiter.join();
  return 0;
}

}  // namespace quorvex::server
