// Talking to the server under test over loopback HTTP, and reading what it
// left behind (database rows, outbox mails).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/http_client.hpp"

namespace quorvex::server::testing {

using quorvex::testing::FilePart;
using quorvex::testing::Headers;
using quorvex::testing::Params;

struct Answer {
  int status = 0;  // 0: no answer at all
  std::string body;
  Headers headers;
  nlohmann::json json() const;  // discarded when the body is not JSON
  std::string header(const std::string& name) const;
};

class ApiClient {
 public:
  explicit ApiClient(int port);

  Answer post(const std::string& path, const std::string& body, const Headers& headers = {},
              const std::string& content_type = "application/json");
  Answer post_json(const std::string& path, const nlohmann::json& body,
                   const Headers& headers = {});
  Answer post_multipart(const std::string& path, const std::vector<FilePart>& items);
  Answer post_form(const std::string& path, const Params& fields);
  Answer get(const std::string& path, const Headers& headers = {});
  Answer options(const std::string& path, const Headers& headers);

  // Registers and returns the session token (the test fails without one).
  std::string register_user(const nlohmann::json& fields);
  std::string log_in(const std::string& identifier, const std::string& password);

 private:
  int port_;
};

Headers bearer(const std::string& token);

// A POST sent from `source_address` (another loopback address, e.g. 127.0.0.2),
// for limits that count per client address.
Answer post_from_address(const std::string& source_address, int port, const std::string& path,
                         const std::string& json_body);

struct OutboxMail {
  std::string headers;
  std::string body;  // decoded
};

// The mails in the outbox, waiting briefly for `expected` of them to appear.
std::vector<OutboxMail> read_outbox(const std::filesystem::path& outbox, std::size_t expected);

// The reset link in a mail body ("http://…/api/auth/reset-password?token=…").
std::string reset_link_in(const std::string& body);

// One text column of every row of `sql`, read straight from the SQLite file
// (or, given a "postgresql://" URL as the path, from that database).
std::vector<std::string> query_column(const std::filesystem::path& database,
                                      const std::string& sql);

}  // namespace quorvex::server::testing
