// The account service's JSON requests over a real SQLite store. The first line
// names the request ("register", "forgot", "profile", "me", "logout"), the rest
// is its JSON body (for "me" and "logout": the Authorization header). "profile"
// runs as a signed-in account, so its field checks are reached.
//
// Log-in is left out: every well-formed log-in costs an Argon2 check (64 MiB),
// which would take the whole run; its body is read by the same field helpers.
// Registrations are limited to one an hour, so fuzzed registrations are
// checked in full and then refused before the costly hash.
#include <nlohmann/json.hpp>
#include <string>

#include "auth/account_service.hpp"
#include "fuzz_check.hpp"
#include "fuzz_server_env.hpp"
#include "http/json_request.hpp"
#include "http/json_response.hpp"

using nlohmann::json;
using quorvex::fuzz::expect;
using quorvex::server::AccountService;
using quorvex::server::ServiceAnswer;

namespace {

struct Accounts {
  quorvex::fuzz::ServerEnvironment environment;
  std::unique_ptr<AccountService> service;
  std::string authorization;  // "Bearer …" of the signed-in account

  Accounts() {
    environment.settings.registrations_per_hour = 1;
    service = std::make_unique<AccountService>(*environment.storage.accounts, environment.mailer,
                                               environment.settings, "http://127.0.0.1:1",
                                               *environment.storage.limits);
    const ServiceAnswer signed_up = service->register_account({{"email", "fuzz@example.com"},
                                                               {"username", "fuzzer"},
                                                               {"password", "a long passphrase"},
                                                               {"phone", "13800000000"}},
                                                              "192.0.2.1");
    expect(signed_up.status == 200, "the signed-in account could not be registered");
    authorization = "Bearer " + signed_up.body["user"]["token"].get<std::string>();
  }
};

Accounts& accounts() {
  static Accounts instance;
  return instance;
}

// The answer as the route sends it: an object whose "success" matches the status.
void check_answer(const ServiceAnswer& answer) {
  const json sent = json::parse(quorvex::server::to_json_text(answer.body), nullptr, false);
  expect(sent.is_object() && sent.contains("success") && sent["success"].is_boolean(),
         "an answer without a success flag");
  const bool success = sent["success"].get<bool>();
  expect(success == (answer.status == 200), "success flag and status disagree");
  if (!success) {
    expect(sent.contains("error") && sent["error"].is_string() && !sent["error"].empty(),
           "a failure without an error text");
  }
  if (answer.status == 429) expect(answer.retry_after_seconds > 0, "429 without a wait");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Accounts& state = accounts();
  const auto [kind, rest] = quorvex::fuzz::first_line(quorvex::fuzz::as_text(data, size));
  static unsigned long long calls = 0;
  const std::string address = "fuzz-" + std::to_string(++calls);

  if (kind == "me") return check_answer(state.service->me(std::string(rest))), 0;
  if (kind == "logout") {
    // Never the signed-in account's own session: "profile" needs it.
    if (rest != state.authorization) check_answer(state.service->logout(std::string(rest)));
    return 0;
  }

  // The body as the JSON request reader takes it: an object, or a refusal.
  const json body = json::parse(rest, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return 0;
  try {
    if (kind == "register") {
      check_answer(state.service->register_account(body, address));
    } else if (kind == "forgot") {
      const ServiceAnswer answer = state.service->forgot_password(body, address);
      check_answer(answer);
      if (answer.after_answer) answer.after_answer();  // the look-up and the mail
    } else if (kind == "profile") {
      check_answer(state.service->update_profile(state.authorization, body));
    }
  } catch (const quorvex::server::BadRequest& refused) {
    expect(refused.status() == 400 && *refused.what() != '\0', "a refusal without a reason");
  }
  return 0;
}
