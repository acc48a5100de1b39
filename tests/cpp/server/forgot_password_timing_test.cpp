// A request for a reset link is answered before anything depends on whether
// the account exists: the look-up, the stored token and the mail come after
// the answer, so its timing tells nothing about which accounts exist.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/account_service.hpp"
#include "core/data_layout.hpp"
#include "db/storage.hpp"
#include "support/api_client.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::server::testing {
namespace {

using quorvex::testing::TempDir;

class RecordingMailer final : public Mailer {
 public:
  void send(const MailMessage& message) override { sent.push_back(message.to); }
  std::vector<std::string> sent;
};

class ForgotPassword : public ::testing::Test {
 protected:
  ForgotPassword()
      : layout_(make_layout(dir_.path())),
        settings_(make_settings(dir_.path())),
        storage_(open_storage(settings_, layout_)),
        service_(*storage_.accounts, mailer_, settings_, "http://127.0.0.1:1", *storage_.limits) {
    const ServiceAnswer signed_up = service_.register_account(
        {{"email", "known@example.com"}, {"password", "a long passphrase"}}, "192.0.2.1");
    EXPECT_EQ(signed_up.status, 200);
  }
  static DataLayout make_layout(const std::filesystem::path& root) {
    DataLayout layout(root);
    layout.create();
    return layout;
  }
  static Settings make_settings(const std::filesystem::path& root) {
    Settings settings;
    settings.data_dir = root;
    return settings;
  }
  std::string resets_stored() const {
    return query_column(layout_.database, "SELECT count(*) FROM password_resets").at(0);
  }

  TempDir dir_;
  DataLayout layout_;
  Settings settings_;
  Storage storage_;
  RecordingMailer mailer_;
  AccountService service_;
};

TEST_F(ForgotPassword, TheAnswerComesBeforeTheAccountIsLookedUp) {
  const ServiceAnswer known = service_.forgot_password({{"identifier", "known@example.com"}}, "a");
  const ServiceAnswer unknown =
      service_.forgot_password({{"identifier", "nobody@example.com"}}, "b");
  // Both answers are ready, alike, and nothing was stored or sent yet.
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_EQ(resets_stored(), "0");
  EXPECT_TRUE(mailer_.sent.empty());
  ASSERT_TRUE(known.after_answer);
  ASSERT_TRUE(unknown.after_answer);

  known.after_answer();
  unknown.after_answer();
  EXPECT_EQ(resets_stored(), "1");
  EXPECT_EQ(mailer_.sent, std::vector<std::string>{"known@example.com"});
}

}  // namespace
}  // namespace quorvex::server::testing
