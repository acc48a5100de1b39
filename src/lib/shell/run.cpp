#include "run.hpp"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "context_thread.hpp"
#include "page_origin.hpp"
#include "platform.hpp"
#include "store/byte_range.hpp"
#include "store/embedded_pages.hpp"
#include "store/security_headers.hpp"

namespace quorvex::shell {
namespace {

// The exit status of a process whose start-up code failed unexpectedly.
constexpr int kPanicExitStatus = 101;

int fatal(const std::string& message) {
  std::cerr << "quorvex: " << message << '\n';
  return 1;
}

}  // namespace

int run(const RunOptions& options) {
  // The shell has nothing of its own to do once the loop runs.
  const Platform::StartupHook on_started = []() -> std::optional<std::string> {
    return std::nullopt;
  };

  const std::string_view start_origin =
      options.use_development_server ? kDevelopmentOrigin : kPageOrigin;
  ContextBuild built = build_context_on_large_stack([start_origin] {
    return std::make_unique<AppContext>(make_app_context(store::embedded_pages(), start_origin));
  });
  switch (built.outcome) {
    case ContextBuild::Outcome::built:
      break;
    case ContextBuild::Outcome::thread_unavailable:
      return fatal("unable to create thread with 8MiB stack: " + built.error);
    case ContextBuild::Outcome::panicked:
      std::cerr << "quorvex: the generated application context panicked during creation: "
                << built.error << '\n';
      return kPanicExitStatus;
  }
  const AppContext& context = *built.context;

  std::string error;
  std::unique_ptr<Platform> platform =
      create_platform(context.identity,
                      {.automation_allowed = options.automation_allowed,
                       .mock_capture_devices = options.mock_capture_devices},
                      error);
  if (!platform) {
    return fatal("error while running the application: " + error);
  }

  const store::AssetSource& assets = context.assets;
  // Each page's policy, made once from the hashes the page-set build wrote.
  std::optional<store::PagePolicies> made_policies;
  try {
    made_policies.emplace(assets);
  } catch (const std::runtime_error& failure) {
    return fatal(std::string("the embedded page set is damaged: ") + failure.what());
  }
  const store::PagePolicies& policies = *made_policies;
  platform->register_scheme(
      kPageScheme,
      [&assets, &policies](std::string_view url, std::optional<std::string_view> range,
                           const store::DebugLog& log) {
        // A large script or style sheet is decoded as WebKit reads it, unless
        // a range of it is asked for (the range needs the whole file).
        const auto decoding = range ? store::BodyDecoding::whole : store::BodyDecoding::while_read;
        store::AssetResponse response =
            store::answer_request(assets, url, kPageOrigin, log, decoding);
        // The same framing and content policy as the server's website.
        store::add_page_security_headers(response, policies);
        store::apply_byte_range(response, range);
        return response;
      },
      assets);
  platform->install_menu(context.identity);
  platform->create_window(context);

  if (auto failure = platform->run_event_loop(on_started)) {
    return fatal("error while running the application: " + *failure);
  }
  return 0;
}

}  // namespace quorvex::shell
