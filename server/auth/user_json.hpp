// The user record the pages read (e-mail, names, phone, dates, membership).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "db/account_store.hpp"

namespace quorvex::server {

bool is_member(const UserRecord& user, std::int64_t now);

// Never carries the password hash; the token is added by the caller where it belongs.
nlohmann::json user_json(const UserRecord& user, std::int64_t now);

}  // namespace quorvex::server
