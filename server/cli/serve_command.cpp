#include "cli/serve_command.hpp"

#include <pthread.h>
#include <signal.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "asr/asr_routes.hpp"
#include "auth/account_service.hpp"
#include "auth/auth_routes.hpp"
#include "auth/store_session_verifier.hpp"
#include "cli/operations.hpp"
#include "core/data_layout.hpp"
#include "core/page_origin_check.hpp"
#include "db/storage.hpp"
#include "directory_assets.hpp"
#include "embedded_pages.hpp"
#include "forms/form_routes.hpp"
#include "forms/form_submitter.hpp"
#include "forms/upload_folder.hpp"
#include "http/http_server.hpp"
#include "http/work_pools.hpp"
#include "mail/mailer.hpp"
#include "ops/service_notify.hpp"
#include "page_policies.hpp"
#include "proxy/ai_gate.hpp"
#include "proxy/forward_slots.hpp"
#include "proxy/proxy_routes.hpp"
#include "proxy/upstream_driver.hpp"
#include "site/email_config_script.hpp"
#include "site/static_pages.hpp"
#include "telemetry/telemetry_routes.hpp"
#include "telemetry/telemetry_service.hpp"

namespace quorvex::server {
namespace {

// What one listening server carries.
struct Listener {
  std::string name;  // for the start line: "pages and forms", …
  int port = 0;      // wanted; after binding, the port in use
  bool pages = false;
  bool forms = false;
  bool accounts = false;
  bool ai = false;
  std::string origin{};  // after binding
};

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::vector<Listener> plan_listeners(const Settings& settings) {
  std::vector<Listener> listeners;
  if (settings.development) {
    listeners.push_back({.name = "pages and forms", .port = 8001, .pages = true, .forms = true});
    listeners.push_back({.name = "/api/auth", .port = 5001, .accounts = true});
    listeners.push_back({.name = "/api/proxy and /api/asr", .port = 5002, .ai = true});
  } else {
    listeners.push_back({.name = "website, /api/auth, /api/proxy, /api/asr and forms",
                         .port = settings.listen_port,
                         .pages = true,
                         .forms = true,
                         .accounts = true,
                         .ai = true});
  }
  return listeners;
}

// The server's own origins: as bound, and with the other loopback spelling.
std::vector<std::string> own_origins(const std::vector<Listener>& listeners,
                                     const Settings& settings, const std::string& scheme) {
  // The development origins are trusted only in development mode.
  std::vector<std::string> origins;
  if (settings.development) origins = development_origins();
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
  auto pages = std::make_unique<store::DirectoryAssets>(settings.pages_dir);
  if (!pages->load(store::kPageScriptHashesKey)) {
    std::cerr << "quorvex-server: " << settings.pages_dir.string() << " has no "
              << store::kPageScriptHashesKey.substr(1)
              << " (a page set is built by scripts/build-app-dist): its pages' inline scripts "
                 "will not run\n";
  }
  return pages;
}

// The signals the process handles itself, blocked in every thread and taken
// by one waiter: SIGHUP reopens the access log (log rotation, a closed
// terminal); every other one whose default would end the process stops it
// the way SIGTERM does, so open streams end with an error event.
sigset_t handled_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&signals, signal);
  }
  return signals;
}

// Waits until a signal that stops the server, reopening the log on the way.
void wait_for_stop_signal(const std::function<void()>& on_hang_up) {
  const sigset_t signals = handled_signals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    if (received != SIGHUP) return;
    on_hang_up();
  }
}

// Time limits of the transport; QUORVEX_HEADER_TIMEOUT_MS and friends shorten
// or lengthen them for a deployment (and for the tests of those limits).
TransportLimits transport_limits() {
  TransportLimits limits;
  const auto read = [](const char* name, std::chrono::milliseconds& value) {
    if (const char* text = std::getenv(name); text != nullptr && *text != '\0') {
      char* end = nullptr;
      const long long ms = std::strtoll(text, &end, 10);
      if (end != nullptr && *end == '\0' && ms > 0) value = std::chrono::milliseconds(ms);
    }
  };
  read("QUORVEX_HEADER_TIMEOUT_MS", limits.header_timeout);
  read("QUORVEX_IDLE_TIMEOUT_MS", limits.idle_timeout);
  read("QUORVEX_BODY_TIMEOUT_MS", limits.body_timeout);
  read("QUORVEX_STOP_GRACE_MS", limits.stop_grace);
  return limits;
}

}  // namespace

void block_stop_signals() {
  const sigset_t signals = handled_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int run_serve(Settings settings, std::ostream& out) {
  // A bad meter map stops the server before it binds anything.
  const telemetry::TelemetryConfig telemetry_config =
      telemetry::parse_telemetry_config(settings.telemetry_json, process_environment());
  const DataLayout layout(settings.data_dir);
  layout.create();
  Storage storage = open_storage(settings, layout);
  const auto telemetry_service = telemetry::start_telemetry(
      telemetry_config, storage.postgres.get(), layout.database, std::cerr);
  AccountStore& accounts = *storage.accounts;
  SubmissionStore& submissions = *storage.submissions;
  const std::unique_ptr<Mailer> mailer = make_mailer(settings.mail, layout);
  UploadFolder uploads(layout.uploads);
  const std::unique_ptr<store::AssetSource> page_folder = directory_pages(settings);
  const store::AssetSource& pages = page_folder ? *page_folder : store::embedded_pages();

  std::vector<Listener> listeners = plan_listeners(settings);
  const std::string scheme = settings.tls_cert_file.empty() ? "http://" : "https://";
  TransportOptions options;
  options.limits = transport_limits();
  options.tls = {settings.tls_cert_file, settings.tls_key_file};
  options.trust_forwarded_for = settings.trust_forwarded_for;
  // The origins and the mailed links depend on the ports bound, so the routes
  // are made after binding.
  HttpServer http(options);
  for (Listener& listener : listeners) {
    listener.port = http.listen(settings.listen_host, listener.port);
    listener.origin = scheme + url_host(settings.listen_host) + ":" + std::to_string(listener.port);
  }
  Operations operations(settings);
  operations.watch(http);
  // Bound after the service listeners, so it takes the next number.
  const std::string metrics_origin =
      operations.listen_for_metrics(http, settings, listeners.size());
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
  http.set_cors_policy(CorsPolicy(own_origins(listeners, settings, scheme)));

  // After the transport, so they end first: nothing they still run can reach
  // a transport that is gone.
  AiGate ai_gate(settings, sessions, storage.ai_rate_limit.get(), operations.ai_events(),
                 storage.ai_open_requests.get());
  const WorkPools pools = WorkPools::for_this_machine(forward_capacity(settings.worker_threads));
  UpstreamDriver upstream;

  for (std::size_t i = 0; i < listeners.size(); ++i) {
    const Listener& listener = listeners[i];
    Router router;
    Route health;
    health.method = "GET";
    health.path = "/healthz";
    health.handle = answer_with([](const Request&) {
      Response response;
      response.set_content("ok\n", "text/plain; charset=utf-8");
      return response;
    });
    router.add(std::move(health));
    router.add(readiness_route(storage, *pools.general));
    if (listener.accounts) add_auth_routes(router, account_service, settings, pools);
    if (listener.ai) {
      add_proxy_routes(router, settings, ai_gate, upstream, pools);
      add_asr_routes(router, settings, ai_gate, pools);
      // Members only, turned away exactly as the AI routes turn them away.
      telemetry::add_telemetry_routes(
          router, telemetry_service.get(),
          [&ai_gate](Request& head) { return ai_gate.admit_member(head); }, pools);
    }
    if (listener.forms) add_form_routes(router, form_submitter, settings, pools);
    if (listener.pages) add_email_config_script(router, settings);
    if (listener.pages) add_static_pages(router, pages);
    http.set_routes(i, std::move(router));
  }

  std::string line = settings.development ? "quorvex-server (development): " : "quorvex-server: ";
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    line += (i ? ", " : "") + listeners[i].name + " on " + listeners[i].origin;
  }
  line += "; data in " + layout.root.string();
  if (storage.postgres) line += ", records in " + storage.description;
  if (!metrics_origin.empty()) line += "; metrics on " + metrics_origin + "/metrics";
  if (settings.trial_membership) line += "; trial membership: new accounts are members";
  if (telemetry_service) line += "; " + telemetry_service->description();
  out << line << std::endl;
  // Ready for the service manager once the check behind /readyz passes; a
  // database that does not answer leaves the start unfinished, and the
  // manager's start timeout (and restart) takes over.
  std::string notify_error;
  const Readiness readiness = database_readiness(storage);
  if (readiness == Readiness::unreachable) {
    std::cerr << "quorvex-server: the database does not answer; not ready" << std::endl;
  } else if (readiness == Readiness::read_only) {
    std::cerr << "quorvex-server: the database cannot be written; not ready" << std::endl;
  } else if (!notify_service_manager("READY=1", notify_error)) {
    std::cerr << "quorvex-server: " << notify_error << std::endl;
  }

  std::thread signal_waiter([&http, &operations] {
    wait_for_stop_signal([&operations] { operations.reopen_access_log(); });
    std::string ignored;  // the stop goes on whether the manager heard it or not
    notify_service_manager("STOPPING=1", ignored);
    http.stop();
  });
  http.run();
  // Wakes the waiter when no signal came. SIGTERM is blocked in every thread,
  // so it ends the waiter's sigwait and nothing else.
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  return 0;
}

}  // namespace quorvex::server
