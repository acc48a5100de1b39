// The configuration file the server package installs in /etc/quorvex: comment
// keys ("//name") are never read, so as shipped it changes no setting, and
// every setting it shows turns on by removing its two slashes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "core/settings_loader.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

// Loads the packaged configuration three ways: as it is, with its slashes removed, and against the
// names the help prints. The JSON text goes through uncommented where examples must become live,
// then through a scratch file into load_config_file, which fills a Settings. Expected values come
// from the packaged file or a default Settings, so a changed example needs no edit here. A missing
// file leaves the text empty, and json::parse then throws.
json packaged_file() {
  std::ifstream in(QUORVEX_PACKAGED_SERVER_CONFIG);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The file with every "//name" key turned into "name" (the plain "//" note stays).
json uncommented(const json& file) {
  json result = json::object();
  for (const auto& [key, value] : file.items()) {
    // Only top-level keys change: "//listen" becomes "listen", while the two-character "//" fails
    // the size test and a "//" key inside a section keeps its slashes. If a file held both
    // "//listen" and "listen", the live one would win, because json iterates in key order and '/'
    // sorts before letters.
    result[key.size() > 2 && key.starts_with("//") ? key.substr(2) : key] = value;
  }
  return result;
}

std::filesystem::path write(const TempDir& scratch, const json& content) {
  return scratch.write("server.json", content.dump(2));
}

TEST(PackagedConfiguration, AsShippedItChangesNothing) {
  TempDir scratch;
  Settings shipped;
  load_config_file(shipped, write(scratch, packaged_file()));
  const Settings defaults;
  EXPECT_EQ(shipped.listen_port, defaults.listen_port);
  EXPECT_EQ(shipped.data_dir, defaults.data_dir);
  EXPECT_EQ(shipped.database_url, defaults.database_url);
  EXPECT_EQ(shipped.access_log, defaults.access_log);
  EXPECT_EQ(shipped.deepseek.base_url, defaults.deepseek.base_url);
  EXPECT_EQ(shipped.mail.smtp_url, defaults.mail.smtp_url);
  EXPECT_EQ(shipped.emailjs.recipient_email, defaults.emailjs.recipient_email);
  EXPECT_EQ(shipped.trust_forwarded_for, defaults.trust_forwarded_for);
}

TEST(PackagedConfiguration, EachExampleTurnsOnWithoutItsSlashes) {
  TempDir scratch;
  const json file = packaged_file();
  Settings settings;
  load_config_file(settings, write(scratch, uncommented(file)));
  // The lookup answers nullopt for every name, so the values compared below cannot come from it.
  finish_settings(settings, [](std::string_view) { return std::nullopt; });
  // One "listen" string fills two fields, so host and port are joined again with a colon to
  // compare with the example.
  EXPECT_EQ(settings.listen_host + ":" + std::to_string(settings.listen_port),
            file.at("//listen").get<std::string>());
  EXPECT_EQ(settings.database_url, file.at("//database_url").get<std::string>());
  EXPECT_EQ(settings.access_log, file.at("//access_log").get<std::string>());
  EXPECT_EQ(settings.asr.base_url, file.at("//asr").at("base_url").get<std::string>());
  EXPECT_EQ(settings.mail.forms_to, file.at("//mail").at("forms_to").get<std::string>());
  // The right side counts raw keys, including "//" ones, which the loader drops, so a commented
  // template in the packaged file would make the sizes differ.
  EXPECT_EQ(settings.emailjs.templates.size(), file.at("//emailjs").at("templates").size());
  EXPECT_EQ(settings.worker_threads, file.at("//worker_threads").get<int>());
}

// Every key the program's help names for the configuration file has its
// example in the packaged file, at the top or inside a section.
TEST(PackagedConfiguration, ShowsEverySettingTheHelpNames) {
  const ProgramResult help = run_program({"--help"});
  ASSERT_EQ(help.exit_status, 0);
  const auto begin = help.out.find("Configuration file");
  // If "Environment" is not found, end is npos and the substr below runs to the end of the help
  // text.
  const auto end = help.out.find("Environment", begin);
  ASSERT_NE(begin, std::string::npos);
  const std::string section = help.out.substr(begin, end - begin);

  std::set<std::string> shown;
  // The copy needs a name: items() only refers to its json, so looping over a temporary would
  // leave that reference dangling.
  const json file = uncommented(packaged_file());
  for (const auto& [key, value] : file.items()) {
    shown.insert(key);
    if (value.is_object()) {
      for (const auto& [inner, unused] : value.items()) shown.insert(inner);
    }
  }
  // The pattern itself contains )", which would end a plain raw string, hence the "re" delimiter.
  // For "listen": it captures listen.
  const std::regex quoted_key(R"re("([a-z_]+)":)re");
  int named = 0;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), quoted_key);
       it != std::sregex_iterator(); ++it, ++named) {
    EXPECT_TRUE(shown.contains((*it)[1].str())) << (*it)[1].str() << " has no example";
  }
  // Without this floor the test would pass when the help's layout changed and no key matched at
  // all.
  EXPECT_GT(named, 20);
}

TEST(PackagedConfiguration, CommentKeysAreSkippedAndTyposStillRefused) {
  TempDir scratch;
  Settings settings;
  load_config_file(settings, write(scratch, json::parse(R"({
      "//": "a note", "//listen": "0.0.0.0:1",
      "mail": {"//smtp_url": "smtp://nowhere", "attempts": 3},
      "emailjs": {"templates": {"//investor": "tpl", "openDay": "tpl_day"}}})")));
  EXPECT_EQ(settings.listen_port, Settings{}.listen_port);
  EXPECT_EQ(settings.mail.smtp_url, "");
  EXPECT_EQ(settings.mail.attempts, 3);
  EXPECT_EQ(settings.emailjs.templates,
            (std::map<std::string, std::string>{{"openDay", "tpl_day"}}));

  // One misspelling for each depth: the top level, a section, and the templates map, where names
  // such as openDay are free but a single leading slash is still refused.
  for (const char* typo : {R"({"/listen": "0.0.0.0:1"})", R"({"mail": {"smtp-url": "x"}})",
                           R"({"emailjs": {"templates": {"/investor": "x"}}})"}) {
    EXPECT_THROW(load_config_file(settings, write(scratch, json::parse(typo))), ConfigError)
        << typo;
  }
}

}  // namespace
}  // namespace quorvex::server::testing
