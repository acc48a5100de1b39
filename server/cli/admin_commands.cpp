/*
 * Carries out one parsed admin command and returns its exit status. Telemetry commands are dealt
 * with first and need no data directory or database, backup works on the SQLite file directly, and
 * the membership and listing commands go through an AccountStore opened for this one run. Results
 * go to `out`, and failures found here are reported on `err` with status 1.
 */
#include "cli/admin_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "auth/user_json.hpp"
#include "core/clock.hpp"
#include "core/data_layout.hpp"
#include "db/sqlite_backup.hpp"
#include "db/storage.hpp"
#include "telemetry/telemetry_admin.hpp"

namespace quorvex::server {
namespace {

constexpr std::int64_t kDaySeconds = 24 * 3600;

std::string or_dash(const std::optional<std::string>& value) { return value.value_or("-"); }

std::string time_or_dash(const std::optional<std::int64_t>& value) {
  return value ? iso8601_utc(*value) : "-";
}

int grant(AccountStore& store, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  const auto user = store.find_by_email(options.email);
  if (!user) {
    err << "quorvex-server: no account with the e-mail " << options.email << "\n";
    return 1;
  }
  const std::int64_t now = unix_now();
  // A renewal adds to the time still left.
  const std::int64_t start = std::max(now, user->member_until.value_or(0));
  // With 30 days, 2,592,000 seconds are added: to member_until if that is still ahead, or to now
  // if it has passed or was never set. kDaySeconds is 64-bit, which the product needs: 36500 days
  // are 3,153,600,000 seconds, too many for a 32-bit int.
  const auto updated = store.set_member_until(user->email, start + options.days * kDaySeconds);
  // Checked again because a running server shares the database, and the account found above may be
  // gone by now.
  if (!updated) {
    err << "quorvex-server: no account with the e-mail " << options.email << "\n";
    return 1;
  }
  out << updated->email << " is a member until " << iso8601_utc(*updated->member_until) << "\n";
  return 0;
}

int revoke(AccountStore& store, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  // An empty end date ends the membership. No lookup is needed first, since an unknown e-mail
  // shows as an empty result.
  const auto updated = store.set_member_until(options.email, std::nullopt);
  if (!updated) {
    err << "quorvex-server: no account with the e-mail " << options.email << "\n";
    return 1;
  }
  out << updated->email << " is no longer a member\n";
  return 0;
}

int list(AccountStore& store, std::ostream& out) {
  // Read once, so that every row is judged against the same moment.
  const std::int64_t now = unix_now();
  out << "id\temail\tusername\tnickname\tphone\tmember\tmember_until\tcreated_at\tlast_login_at\n";
  for (const UserRecord& user : store.list_users()) {
    // The fields must stay in the order of the heading line above.
    out << user.id << '\t' << user.email << '\t' << or_dash(user.username) << '\t'
        << or_dash(user.nickname) << '\t' << or_dash(user.phone) << '\t'
        << (is_member(user, now) ? "yes" : "no") << '\t' << time_or_dash(user.member_until) << '\t'
        << iso8601_utc(user.created_at) << '\t' << time_or_dash(user.last_login_at) << '\n';
  }
  return 0;
}

}  // namespace

int run_admin(const AdminOptions& options, const Settings& settings, std::ostream& out,
              std::ostream& err) {
  // The telemetry commands read the configuration and the meters, not the records.
  if (options.action == AdminAction::telemetry_list ||
      options.action == AdminAction::telemetry_test) {
    const telemetry::TelemetryConfig config =
        telemetry::parse_telemetry_config(settings.telemetry_json, process_environment());
    if (options.action == AdminAction::telemetry_list) return telemetry::list_sources(config, out);
    return telemetry::test_source(config, options.source, out, err);
  }
  const DataLayout layout(settings.data_dir);
  // An admin command never creates a database: a wrong --data should say so.
  if (settings.database_url.empty() && !std::filesystem::exists(layout.database)) {
    err << "quorvex-server: no database at " << layout.database.string()
        << " (start the server once, or pass the right --data)\n";
    return 1;
  }
  layout.make_private();
  // Comes before open_storage because the copy is made from the file's path and needs no store.
  if (options.action == AdminAction::backup) {
    if (!settings.database_url.empty()) {
      err << "quorvex-server: the records are in PostgreSQL; back them up with pg_dump\n";
      return 1;
    }
    try {
      backup_sqlite(layout.database, options.file);
    } catch (const std::exception& error) {
      err << "quorvex-server: " << error.what() << "\n";
      return 1;
    }
    out << "backed up " << layout.database.string() << " to " << options.file << "\n";
    return 0;
  }
  Storage storage = open_storage(settings, layout);
  // `store` refers into `storage`, which therefore has to live until the command has finished.
  AccountStore& store = *storage.accounts;
  switch (options.action) {
    case AdminAction::grant_member:
      return grant(store, options, out, err);
    case AdminAction::revoke_member:
      return revoke(store, options, out, err);
    case AdminAction::list_users:
      return list(store, out);
    case AdminAction::backup:
    case AdminAction::telemetry_list:
    case AdminAction::telemetry_test:
      break;  // handled above
  }
  // Reached only by actions that returned earlier. They are listed in the switch without a default
  // so that the compiler can point out a new AdminAction that has no case.
  return 1;
}

}  // namespace quorvex::server
