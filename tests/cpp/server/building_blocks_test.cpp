// The pieces with rules of their own, tested directly: text checks, file
// kinds, the attempt limiter, the password policy, mail formatting, settings.
#include <gtest/gtest.h>

#include <fstream>

#include "auth/password_policy.hpp"
#include "core/attempt_limiter.hpp"
#include "core/settings_loader.hpp"
#include "core/text.hpp"
#include "forms/upload_types.hpp"
#include "mail/mail_message.hpp"
#include "support/server_process.hpp"

namespace quorvex::server {
namespace {

using namespace std::string_literals;

// Length is counted in characters, not bytes: the two Chinese characters take six bytes and count
// as 2, and a four-byte emoji counts as 1. Malformed input gives nullopt instead of a partial
// count.
TEST(Utf8Length, CountsCharactersAndRefusesBrokenText) {
  // The emoji literal is split before "b" because a \x escape takes every hex digit that follows,
  // and b is one.
  const struct {
    std::string text;
    std::optional<std::size_t> length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"密码", 2},
      {"a\xF0\x9F\x94\x8C"
       "b",
       3},                             // a plug emoji between two letters
      {"\xE5\xAF", std::nullopt},      // cut off in the middle of a character
      {"\xC0\xAF", std::nullopt},      // overlong "/"
      {"\xED\xA0\x80", std::nullopt},  // a lone surrogate
      {"\xFF", std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(utf8_length(item.text), item.length);
  }
}

// The signature must stand at the very start, so "%PDF-" after "<html>" is not a PDF. Word and
// Excel files both begin with the ZIP bytes PK 03 04; the entry names further in tell them apart.
TEST(FileKinds, RecognisedByContentOnly) {
  // The s suffix keeps the length of a literal with zero bytes in it. Without it the PNG sample
  // would end before its first \0.
  const struct {
    std::string bytes;
    std::optional<FileKind> kind;
  } cases[] = {
      {"%PDF-1.7\n...", FileKind::pdf},
      {"\x89PNG\r\n\x1a\n\0\0"s, FileKind::png},
      {"\xFF\xD8\xFF\xE0...", FileKind::jpeg},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1...", FileKind::doc},
      {"PK\x03\x04....[Content_Types].xml....word/document.xml"s, FileKind::docx},
      {"PK\x03\x04....[Content_Types].xml....xl/workbook.xml"s, std::nullopt},  // a spreadsheet
      {"%PD", std::nullopt},
      {"<html>%PDF-", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.bytes);
    EXPECT_EQ(detect_file_kind(item.bytes), item.kind);
  }
}

// Time is handed to the limiter as an argument, so the test moves through minutes without
// sleeping.
TEST(AttemptLimiter, FreeFailuresThenDoublingWaitsUpToTheCeiling) {
  using namespace std::chrono_literals;
  // Two failures cost nothing, the third costs 10 s, and each further one doubles the wait until
  // it reaches 35 s. The run of five below gives 0, 0, 10, 20 and 35.
  AttemptLimiter limiter(
      {.free_failures = 2, .first_wait = 10s, .longest_wait = 35s, .window = 10min});
  const auto start = AttemptLimiter::Clock::time_point{} + 1h;
  auto now = start;
  // Records a failure and asks at the same instant, so the result is the full wait with nothing
  // yet elapsed.
  const auto fail_and_wait = [&] {
    limiter.record_failure("key", now);
    return limiter.wait_before_next("key", now);
  };
  EXPECT_EQ(fail_and_wait(), 0s);
  EXPECT_EQ(fail_and_wait(), 0s);
  EXPECT_EQ(fail_and_wait(), 10s);
  EXPECT_EQ(fail_and_wait(), 20s);
  EXPECT_EQ(fail_and_wait(), 35s);  // 40 s capped
  EXPECT_EQ(limiter.wait_before_next("other key", now), 0s);
  // The wait runs down from the last failure: 35 s less the 30 s passed leaves 5 s. A key that
  // never failed, as above, has no wait.
  EXPECT_EQ(limiter.wait_before_next("key", now + 30s), 5s);
  EXPECT_EQ(limiter.wait_before_next("key", now + 35s), 0s);

  // After a quiet window the count starts again.
  now += 11min;
  // Eleven minutes exceed the 10 min window, so this failure counts as the first again and is
  // free.
  EXPECT_EQ(fail_and_wait(), 0s);
  limiter.forget("key");
  EXPECT_EQ(limiter.wait_before_next("key", now), 0s);
}

// Accepted lengths run from 8 to 128 characters, both included. Seven Chinese characters are 21
// bytes and still too short, while eight pass. Broken UTF-8 is refused too.
TEST(PasswordPolicy, LengthCommonPasswordsAndOwnNames) {
  const struct {
    std::string password;
    bool accepted;
  } cases[] = {
      {"1234567", false},
      {"一二三四五六七", false},  // seven characters, whatever their bytes
      {"一二三四五六七八", true},
      {"lowercase only", true},  // no composition rules
      {"12345678", false},
      {"PASSWORD1", false},
      {"woaini1314", false},
      {"Ding.Yi@Example.com", false},  // the e-mail itself
      {"dingyi99", false},             // the user name itself
      {std::string(129, 'a'), false},
      {std::string(128, 'a'), true},
      {"bad\xFF"
       "bytes!",
       false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.password);
    // Every case is judged against the same account. The e-mail and user name are matched
    // regardless of case: "dingyi99" is refused although the account is called "DingYi99".
    const auto problem =
        password_problem(item.password, "ding.yi@example.com", std::string("DingYi99"));
    EXPECT_EQ(!problem.has_value(), item.accepted) << problem.value_or("");
  }
  // An account may have no user name, passed as nullopt. The text is compared exactly, so
  // rewording the message means changing this line as well.
  EXPECT_EQ(password_problem("short", "a@b.cn", std::nullopt), "密码至少需要 8 个字符");
}

// A line break in the recipient, the subject or the third field makes format_message throw. A bare
// \n is enough; it need not be \r\n.
TEST(MailMessage, LineBreaksCannotAddHeaders) {
  for (MailMessage message :
       {MailMessage{"a@example.com", "b@example.com\r\nBcc: c@example.com", "", "s", "t"},
        MailMessage{"a@example.com", "b@example.com", "", "s\nBcc: c@example.com", "t"},
        MailMessage{"a@example.com", "b@example.com", "x\r\nBcc: c", "s", "t"}}) {
    EXPECT_THROW(format_message(message), std::invalid_argument);
  }
  // Line breaks in the body are ordinary text and must not throw. The Chinese subject has to come
  // out as an encoded word in UTF-8 and base64, and an empty line must separate headers from body.
  const std::string formatted =
      format_message({"a@example.com", "b@example.com", "", "密码重置", "第一行\n第二行"});
  EXPECT_NE(formatted.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(formatted.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(formatted.find("Bcc"), std::string::npos);
}

// The environment is a lookup function given to apply_environment, so the test needs no change to
// the process's real variables. It is applied after the file, which is what lets it win.
TEST(Settings, EnvironmentOverridesTheFileAndPathsAreRelativeToIt) {
  testing::TempDir scratch;
  const auto file = scratch.path() / "server.json";
  std::ofstream(file) << R"({"data_dir": "data", "listen": "0.0.0.0:9000",
                             "dashscope": {"base_url": "http://127.0.0.1:11434/v1", "api_key": "from-file"},
                             "trial_membership": true})";
  Settings settings;
  load_config_file(settings, file);
  apply_environment(settings, [](std::string_view name) -> std::optional<std::string> {
    if (name == "QUORVEX_DASHSCOPE_API_KEY") return "from-environment";
    if (name == "QUORVEX_TRIAL_MEMBERSHIP") return "0";
    return std::nullopt;
  });
  // The relative "data" is resolved against the folder of the configuration file, not the working
  // directory.
  EXPECT_EQ(settings.data_dir, scratch.path() / "data");
  EXPECT_EQ(settings.listen_host, "0.0.0.0");
  EXPECT_EQ(settings.listen_port, 9000);
  EXPECT_EQ(settings.dashscope.base_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(settings.dashscope.api_key, "from-environment");
  // The environment's "0" switches off what the file set to true.
  EXPECT_FALSE(settings.trial_membership);
}

// Follows one setting through its sources: the built-in default, then the file, then the
// environment.
TEST(Settings, SpeechModelComesFromTheFileOrTheEnvironment) {
  testing::TempDir scratch;
  const auto file = scratch.path() / "server.json";
  std::ofstream(file)
      << R"({"asr": {"base_url": "http://127.0.0.1:9/v1", "model": "sensevoice-v1"}})";
  // Builds a lookup that knows a single variable. With nullopt the variable is unset, which
  // differs from being set to an empty string.
  const auto environment = [](std::optional<std::string> model) {
    return [model](std::string_view name) -> std::optional<std::string> {
      if (name == "QUORVEX_ASR_MODEL") return model;
      return std::nullopt;
    };
  };
  Settings settings;
  settings.data_dir = scratch.path();
  EXPECT_EQ(settings.asr_model, "whisper-1");
  load_config_file(settings, file);
  // An unset variable leaves the file's value in place.
  apply_environment(settings, environment(std::nullopt));
  EXPECT_EQ(settings.asr_model, "sensevoice-v1");
  apply_environment(settings, environment("paraformer-v2"));
  finish_settings(settings, environment(std::nullopt));
  EXPECT_EQ(settings.asr_model, "paraformer-v2");

  for (const std::string& bad : {""s, "whisper-1\n"s, "whis\x7Fper"s}) {
    // Each bad value is tried on a fresh copy, so one case cannot affect the next.
    // apply_environment takes the value without complaint; finish_settings is where an empty name
    // or a control character is refused.
    Settings refused = settings;
    apply_environment(refused, environment(bad));
    EXPECT_THROW(finish_settings(refused, environment(bad)), ConfigError) << bad;
  }
  // The model belongs to the speech service only.
  std::ofstream(file) << R"({"deepseek": {"model": "deepseek-chat"}})";
  // The same "model" key that is valid under "asr" is an error under "deepseek".
  EXPECT_THROW(load_config_file(settings, file), ConfigError);
}

// XDG_DATA_HOME comes first, then .local/share under HOME. With neither set there is no default,
// and the call throws.
TEST(Settings, DefaultDataDirectoryFollowsXdg) {
  const auto env = [](std::map<std::string, std::string> values) {
    // The map is captured by copy because the returned lambda outlives the parameter.
    return [values](std::string_view name) -> std::optional<std::string> {
      const auto found = values.find(std::string(name));
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  };
  EXPECT_EQ(default_data_dir(env({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})), "/x/quorvex-server");
  EXPECT_EQ(default_data_dir(env({{"HOME", "/h"}})), "/h/.local/share/quorvex-server");
  EXPECT_THROW(default_data_dir(env({})), ConfigError);
}

}  // namespace
}  // namespace quorvex::server
