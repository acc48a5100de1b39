// /config/email-config.js: the website forms' e-mail service settings, from
// the configuration file or the environment, served as a page script; 404
// while nothing is configured.
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings_loader.hpp"
#include "site/email_config_script.hpp"
#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

// Drives the settings through the calls in the order they build on each other: load_config_file
// fills a Settings, apply_environment lays variables over it, and finish_settings checks the
// result. Other cases hand the e-mail part to email_config_script and inspect the text, or start
// real server processes and fetch it. This helper replaces the process environment: the lambda
// keeps its own copy of the map, so it outlives the argument, and a name that is not in the map
// yields nullopt.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(EmailConfig, FileAndEnvironmentFillTheSettings) {
  TempDir scratch;
  const auto file = scratch.path() / "server.json";
  std::ofstream(file) << R"({"emailjs": {"public_key": "pk-file", "service_id": "svc",
                             "recipient_email": "forms@kavel.example",
                             "templates": {"investor": "tpl_inv", "openDay": "tpl_day"}}})";
  Settings settings;
  load_config_file(settings, file);
  apply_environment(settings,
                    environment({{"QUORVEX_EMAILJS_PUBLIC_KEY", "pk-env"},
                                 {"QUORVEX_EMAILJS_TEMPLATES", R"({"applicant": "tpl_app"})"}}));
  EXPECT_TRUE(settings.emailjs.configured());
  EXPECT_EQ(settings.emailjs.public_key, "pk-env");
  EXPECT_EQ(settings.emailjs.service_id, "svc");
  EXPECT_EQ(settings.emailjs.recipient_email, "forms@kavel.example");
  EXPECT_EQ(settings.emailjs.templates,
            (std::map<std::string, std::string>{
                {"investor", "tpl_inv"}, {"openDay", "tpl_day"}, {"applicant", "tpl_app"}}));
}

TEST(EmailConfig, TyposAndBadValuesAreRefused) {
  TempDir scratch;
  const auto file = scratch.path() / "server.json";
  for (const char* text :
       {R"({"emailjs": {"publickey": "x"}})", R"({"emailjs": {"templates": {"investors": "tpl"}}})",
        R"({"emailjs": {"templates": {"investor": 7}}})", R"({"emailjs": "pk"})"}) {
    SCOPED_TRACE(text);
    std::ofstream(file) << text;
    Settings settings;
    EXPECT_THROW(load_config_file(settings, file), ConfigError);
  }
  Settings settings;
  EXPECT_THROW(apply_environment(settings, environment({{"QUORVEX_EMAILJS_TEMPLATES", "{oops"}})),
               ConfigError);
  settings.data_dir = scratch.path();
  settings.emailjs.api_origin = "ftp://mail.example";
  EXPECT_THROW(finish_settings(settings, environment({})), ConfigError);
}

TEST(EmailConfig, ScriptCarriesTheValuesAndStaysInert) {
  EmailJsSettings emailjs;
  emailjs.public_key = "pk</script><script>alert(1)</script>";
  emailjs.service_id = "svc";
  emailjs.templates = {{"investor", "tpl_inv"}};
  const std::string script = email_config_script(emailjs);
  // rfind with position 0 looks at the start only, so this means "begins with a comment".
  EXPECT_EQ(script.rfind("// ", 0), 0u);
  EXPECT_NE(script.find("window.EMAIL_CONFIG = {"), std::string::npos);
  EXPECT_NE(script.find(R"("serviceId": "svc")"), std::string::npos);
  EXPECT_NE(script.find(R"("investor": "tpl_inv")"), std::string::npos);
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  // Both angle brackets leave as JSON escapes: a script engine reads the same key back, but an
  // HTML parser meets no closing tag.
  EXPECT_NE(script.find("\\u003c/script\\u003e"), std::string::npos);
  EXPECT_EQ(script.find("apiOrigin"), std::string::npos);
}

TEST(EmailConfig, ServedWhenConfiguredAndNotFoundOtherwise) {
  ServerProcess plain;
  const Answer missing = ApiClient(plain.port()).get(kEmailConfigPath);
  EXPECT_EQ(missing.status, 404);

  ServerProcess configured({{"QUORVEX_EMAILJS_PUBLIC_KEY", "pk"},
                            {"QUORVEX_EMAILJS_SERVICE_ID", "svc"},
                            {"QUORVEX_EMAILJS_RECIPIENT_EMAIL", "forms@kavel.example"},
                            {"QUORVEX_EMAILJS_TEMPLATES", R"({"investor": "tpl_inv"})"}});
  // Appended rather than `std::string(…) + "?v=1"`: GCC 12 at -O2 reports a false
  // -Warray-bounds inside libstdc++ for that temporary.
  std::string with_query(kEmailConfigPath);
  with_query.append("?v=1");
  const Answer served = ApiClient(configured.port()).get(with_query);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(served.header("Cache-Control"), "no-cache");
  EXPECT_NE(served.body.find(R"("recipientEmail": "forms@kavel.example")"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::server::testing
