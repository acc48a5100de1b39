// The program's own interface: help, a clear single line and a non-zero status
// for a bad command line, a bad configuration or a port that is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

// Counts newline characters, so a result of 1 means one line that is also properly ended.
int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Help is a success: status 0, with the text on standard output. The list ties the help text to
// the commands, options and variables, so renaming one of them has to be followed here.
TEST(CommandLine, HelpExplainsCommandsAndSettings) {
  const ProgramResult help = run_program({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* topic :
       {"serve", "--dev", "--listen", "--pages", "--data", "--config", "grant-member",
        "revoke-member", "list-users", "QUORVEX_DEEPSEEK_API_KEY", "QUORVEX_ASR_MODEL",
        "QUORVEX_SMTP_URL", "QUORVEX_TRIAL_MEMBERSHIP", "outbox"}) {
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  }
}

// Each case runs the program to its end and checks three things: the status, a single line on
// stderr, and a word in it that identifies the cause. Status 2 marks a command line that cannot be
// understood, status 1 a configuration or start-up failure. A listen address without a port
// belongs to the second kind although it comes from an option.
TEST(CommandLine, FailuresEndWithOneLineAndAStatus) {
  TempDir scratch;
  // Writes the file and returns its path while the table is being built, so every configuration
  // exists before the first case runs.
  const auto config = [&](const std::string& name, const std::string& text) {
    const auto path = scratch.path() / name;
    std::ofstream(path) << text;
    return path.string();
  };
  // Shared by many cases, among them "admin without database" near the end, which expects "no
  // database". A new case that gets as far as creating one must use `opened` instead, or that
  // later case breaks.
  const std::string data = (scratch.path() / "data").string();
  // For failures that come after the database is opened (the cases below
  // expect `data` to hold none).
  const std::string opened = (scratch.path() / "opened").string();
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    int status;
    const char* says;
  } cases[] = {
      {"no command", {}, {}, 2, "missing command"},
      {"unknown option", {"serve", "--bogus"}, {}, 2, "--bogus"},
      {"bad listen address",
       {"serve", "--data", data, "--listen", "127.0.0.1"},
       {},
       1,
       "HOST:PORT"},
      {"bad metrics address",
       {"serve", "--data", opened, "--listen", "127.0.0.1:0"},
       {{"QUORVEX_METRICS_LISTEN", "9464"}},
       1,
       "bad metrics_listen \"9464\""},
      {"access log in a missing folder",
       {"serve", "--data", opened, "--listen", "127.0.0.1:0"},
       {{"QUORVEX_ACCESS_LOG", "/nonexistent/quorvex/access.log"}},
       1,
       "cannot open the access log /nonexistent/quorvex/access.log"},
      {"missing config file",
       {"serve", "--data", data, "--config", "/nonexistent/q.json"},
       {},
       1,
       "/nonexistent/q.json"},
      {"config not JSON",
       {"serve", "--data", data, "--config", config("a.json", "{")},
       {},
       1,
       "not a JSON object"},
      {"unknown config key",
       {"serve", "--data", data, "--config", config("b.json", R"({"listn": "x"})")},
       {},
       1,
       "listn"},
      {"half the TLS pair",
       {"serve", "--data", data, "--config",
        config("c.json", R"({"tls": {"cert_file": "c.pem"}})")},
       {},
       1,
       "TLS"},
      {"bad trial flag",
       {"serve", "--data", data},
       {{"QUORVEX_TRIAL_MEMBERSHIP", "yes"}},
       1,
       "QUORVEX_TRIAL_MEMBERSHIP"},
      {"SMTP without sender",
       {"serve", "--data", data},
       {{"QUORVEX_SMTP_URL", "smtp://127.0.0.1:1"}},
       1,
       "QUORVEX_MAIL_FROM"},
      {"admin without database", {"admin", "list-users", "--data", data}, {}, 1, "no database"},
      {"bad days",
       {"admin", "grant-member", "a@example.com", "--days", "0", "--data", data},
       {},
       2,
       "--days"},
  };
  // The cases run in table order and share the two data folders.
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.what);
    const ProgramResult result = run_program(failing.arguments, failing.environment);
    EXPECT_EQ(result.exit_status, failing.status);
    EXPECT_EQ(line_count(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(failing.says), std::string::npos) << result.err;
  }
}

// The second server has a data folder of its own, so the port is the only thing the two compete
// for.
TEST(CommandLine, APortInUseIsRefused) {
  ServerProcess first;
  TempDir data;
  const ProgramResult second =
      run_program({"serve", "--listen", "127.0.0.1:" + std::to_string(first.port()), "--data",
                   data.path().string()});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(line_count(second.err), 1) << second.err;
  EXPECT_NE(second.err.find(std::to_string(first.port())), std::string::npos);
  // The first server still answers.
  EXPECT_EQ(ApiClient(first.port()).get("/healthz").status, 200);
}

// Two settings from the file are checked through their effect on a real mail: the sender and the
// origin of the reset link. The configured origin ends in a slash, yet the link must have just one
// before "api".
TEST(CommandLine, ConfigurationFileSettingsApply) {
  TempDir scratch;
  const auto config = scratch.path() / "server.json";
  std::ofstream(config)
      << R"({"mail": {"from": "Quorvex <noreply@quorvex.test>"}, "public_origin": "https://tools.quorvex.test/"})";
  ServerProcess server({}, {"--config", config.string()});
  ApiClient api(server.port());
  // The account has to exist before a reset is requested, since the mail goes to its address.
  api.register_user({{"email", "configured@example.com"}, {"password", "configured 12345"}});
  api.post_json("/api/auth/forgot-password", {{"identifier", "configured@example.com"}});
  const auto mails = read_outbox(server.outbox(), 1);
  // Stops the test here if the mail is missing, because the lines below index the first element.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].headers.find("From: Quorvex <noreply@quorvex.test>"), std::string::npos);
  EXPECT_NE(mails[0].body.find("https://tools.quorvex.test/api/auth/reset-password?token="),
            std::string::npos);
}

// Creates a throwaway certificate with the openssl program, then checks that the start line
// announces https and that the port speaks only TLS.
TEST(CommandLine, ServesHttpsWithACertificateAndKey) {
  TempDir scratch;
  const auto cert = scratch.path() / "cert.pem";
  const auto key = scratch.path() / "key.pem";
  // -nodes leaves the key unencrypted, so neither openssl nor the server needs a passphrase.
  const std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
      key.string() + " -out " + cert.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(make_cert.c_str()), 0) << "the openssl program is needed for this test";
  const auto config = scratch.path() / "tls.json";
  // The names are relative and resolve against the folder of this configuration file, where the
  // certificate and key were just written.
  std::ofstream(config) << R"({"tls": {"cert_file": "cert.pem", "key_file": "key.pem"}})";

  ServerProcess server({}, {"--config", config.string()});
  EXPECT_NE(server.start_line().find("https://127.0.0.1:"), std::string::npos)
      << server.start_line();
  // Self-signed for the test: the client checks no certificate.
  const auto answer =
      quorvex::testing::HttpClient("127.0.0.1", server.port(), true).get("/healthz");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "ok\n");
  // Plain HTTP on the same port gets no answer.
  EXPECT_EQ(ApiClient(server.port()).get("/healthz").status, 0);
}

// Here both TLS files are named and present but hold no usable PEM data, unlike the
// half-configured pair in the table of failures. The result must look the same to the user: status
// 1 and one line that mentions TLS.
TEST(CommandLine, UnusableCertificateIsReported) {
  TempDir scratch;
  const auto config = scratch.path() / "tls.json";
  std::ofstream(scratch.path() / "cert.pem") << "not a certificate";
  std::ofstream(scratch.path() / "key.pem") << "not a key";
  std::ofstream(config) << R"({"tls": {"cert_file": "cert.pem", "key_file": "key.pem"}})";
  // Port 0 rules out a clash with a port in use, which would also end in status 1.
  const ProgramResult result =
      run_program({"serve", "--listen", "127.0.0.1:0", "--data", (scratch.path() / "data").string(),
                   "--config", config.string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(line_count(result.err), 1) << result.err;
  EXPECT_NE(result.err.find("TLS"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quorvex::server::testing
