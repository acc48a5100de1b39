#include "support/api_client.hpp"

#include "support/raw_http.hpp"
#include "support/test_postgres.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvex::server::testing {
namespace {

Answer from_result(const quorvex::testing::ClientAnswer& result) {
  Answer answer;
  answer.status = result.status;
  answer.body = result.body;
  answer.headers = result.headers;
  return answer;
}

// Built anew for each request, so an `ApiClient` carries nothing but the port from one call to the
// next.
quorvex::testing::HttpClient client_for(int port) { return {"127.0.0.1", port}; }

std::string base64_decode(const std::string& text) {
  // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
  // always enough; `length` then trims it.
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  // Line breaks are skipped because mail bodies are wrapped. With a null end pointer, libsodium
  // fails on trailing characters it cannot decode instead of stopping quietly before them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), "\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("outbox mail body is not base64");
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

// The `false` turns parse exceptions off. `contains` is false on a discarded value, so
// `register_user` and `log_in` can test a non-JSON body without a special case.
nlohmann::json Answer::json() const { return nlohmann::json::parse(body, nullptr, false); }

// An absent header and an empty one both give "".
std::string Answer::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? "" : found->second;
}

ApiClient::ApiClient(int port) : port_(port) {}

Answer ApiClient::post(const std::string& path, const std::string& body, const Headers& headers,
                       const std::string& content_type) {
  return from_result(client_for(port_).post(path, headers, body, content_type));
}

Answer ApiClient::post_json(const std::string& path, const nlohmann::json& body,
                            const Headers& headers) {
  return post(path, body.dump(), headers);
}

Answer ApiClient::post_multipart(const std::string& path, const std::vector<FilePart>& items) {
  return from_result(client_for(port_).post_multipart(path, {}, items));
}

Answer ApiClient::post_form(const std::string& path, const Params& fields) {
  return from_result(client_for(port_).post_form(path, fields));
}

Answer ApiClient::get(const std::string& path, const Headers& headers) {
  return from_result(client_for(port_).get(path, headers));
}

Answer ApiClient::options(const std::string& path, const Headers& headers) {
  return from_result(client_for(port_).options(path, headers));
}

std::string ApiClient::register_user(const nlohmann::json& fields) {
  const Answer answer = post_json("/api/auth/register", fields);
  const auto body = answer.json();
  if (answer.status != 200 || !body.contains("user")) {
    throw std::runtime_error("registration failed: " + answer.body);
  }
  return body["user"]["token"].get<std::string>();
}

std::string ApiClient::log_in(const std::string& identifier, const std::string& password) {
  const Answer answer =
      post_json("/api/auth/login", {{"identifier", identifier}, {"password", password}});
  const auto body = answer.json();
  if (answer.status != 200 || !body.contains("user")) {
    throw std::runtime_error("log-in failed: " + answer.body);
  }
  return body["user"]["token"].get<std::string>();
}

Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

Answer post_from_address(const std::string& source_address, int port, const std::string& path,
                         const std::string& json_body) {
  // The length sent is `size()`, which counts bytes, as Content-Length requires, so UTF-8 text in
  // the body needs no extra care.
  RawConnection connection(port, source_address);
  if (!connection.connected()) throw std::runtime_error("cannot connect from " + source_address);
  connection.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                  "Content-Type: application/json\r\nConnection: close\r\n" +
                  "Content-Length: " + std::to_string(json_body.size()) + "\r\n\r\n" + json_body);
  Answer answer;
  // A long wait: the floods that use this keep the password hashing busy.
  if (const auto got = connection.read_answer(std::chrono::seconds(120))) {
    answer.status = got->status;
    answer.body = got->body;
    for (const auto& [name, value] : got->headers) answer.headers.emplace(name, value);
  }
  return answer;
}

std::vector<OutboxMail> read_outbox(const std::filesystem::path& outbox, std::size_t expected) {
  std::vector<std::filesystem::path> files;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    // Each pass lists the folder afresh; without the clear, a mail seen twice would count as two.
    files.clear();
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    }
    if (files.size() >= expected) break;
    // When the ten seconds run out, the mails found so far are returned, so callers must check the
    // count. With `expected` 0 the first pass ends the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  // Directory iteration has no fixed order; sorting makes the result follow the file names.
  std::sort(files.begin(), files.end());

  std::vector<OutboxMail> mails;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string raw = text.str();
    const auto split = raw.find("\r\n\r\n");
    if (split == std::string::npos) throw std::runtime_error("outbox mail without a body");
    // The first blank line ends the headers; the 4 skips its "\r\n\r\n".
    mails.push_back({raw.substr(0, split), base64_decode(raw.substr(split + 4))});
  }
  return mails;
}

std::string reset_link_in(const std::string& body) {
  std::smatch match;
  // The match ends at the first character that is not a lowercase hex digit: "token=12ab." yields
  // "token=12ab".
  if (!std::regex_search(body, match,
                         std::regex("http://[^\\s]+/api/auth/reset-password\\?token=[0-9a-f]+"))) {
    return "";
  }
  return match[0];
}

std::vector<std::string> query_column(const std::filesystem::path& database,
                                      const std::string& sql) {
  // A path keeps the text it was built from, double slash included, so the URL prefix can still be
  // recognised here.
  if (database.string().starts_with("postgresql://")) return query_postgres(database.string(), sql);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed all the
    // same.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  // Waits up to five seconds for a lock held by another connection, such as the running server's.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  std::vector<std::string> values;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      // An SQL NULL becomes the text "NULL", so each row still yields one entry.
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
  }
  // Copied before the close, because the message belongs to the connection. The statement is
  // finalized first, since `sqlite3_close` refuses while one is open.
  const std::string error = statement ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (!error.empty()) throw std::runtime_error("query failed: " + error);
  return values;
}

}  // namespace quorvex::server::testing
