/*
 * Turns the program's arguments into a CommandLine, or throws UsageError with the text for the
 * user. parse_command_line settles help requests first, then reads the verb and hands the same
 * ArgumentReader to parse_serve or parse_admin, which carry on from the next argument. Both let
 * take_common try each option before their own. The reader moves forward only, and a value written
 * as "--name=value" waits in it until the option's branch asks for it.
 */
#include "cli/command_line.hpp"

#include <charconv>

namespace quorvex::server {
namespace {

// Walks the arguments, splitting "--name=value" and taking "--name value".
class ArgumentReader {
 public:
  // Keeps a reference, so the vector must outlive the reader; a temporary must not be passed.
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return index_ >= arguments_.size(); }

  // The caller checks done() first, as the index is not checked here. "--data=/srv/q" returns
  // "--data" and keeps "/srv/q" for value_of. The cut is at the first '=', so a value may contain
  // more of them, and "--data=" keeps an empty value, which still counts as given. Arguments
  // without the leading "--" come back whole, so a file named a=b stays intact.
  std::string next() {
    std::string argument = arguments_[index_++];
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string::npos) {
        pending_value_ = argument.substr(equals + 1);
        argument.resize(equals);
      }
    }
    return argument;
  }

  // Takes the value kept by next() if there is one, otherwise the following argument exactly as it
  // stands, without splitting it at '='. The kept value is cleared on use; left in place, it would
  // be handed to the next option that asks.
  std::string value_of(const std::string& option) {
    if (pending_value_) {
      std::string value = *pending_value_;
      pending_value_.reset();
      return value;
    }
    if (done()) throw UsageError(option + " needs a value");
    return arguments_[index_++];
  }

  // A flag must not carry "=value".
  void refuse_value(const std::string& option) {
    // A flag never calls value_of, so without this check the value in "--dev=1" would stay behind
    // and be taken by a later option such as --listen.
    if (pending_value_) throw UsageError(option + " takes no value");
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  // Holds a value only between next() and the value_of that collects it. Optional rather than a
  // plain string, so that an empty value differs from none.
  std::optional<std::string> pending_value_;
};

// Handles the options that serve and admin share. On false nothing has been taken from the reader,
// so the caller can go on to test the same argument against its own options. An option given twice
// overwrites the earlier value.
bool take_common(ArgumentReader& reader, const std::string& argument, CommonOptions& common) {
  if (argument == "--config") {
    common.config_file = reader.value_of(argument);
    return true;
  }
  if (argument == "--data") {
    common.data_dir = reader.value_of(argument);
    return true;
  }
  return false;
}

int parse_days(const std::string& text) {
  int days = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
  // from_chars stops at the first character that does not fit, so the end has to be compared too:
  // "30d" parses as 30 but leaves the d, and is refused. Empty text and numbers too large for an
  // int set `error`; "0" and "-5" parse and fail the range check. A leading space or '+' is not
  // accepted.
  if (error != std::errc() || end != text.data() + text.size() || days < 1 || days > 36500) {
    throw UsageError("--days needs a whole number of days between 1 and 36500");
  }
  return days;
}

// Options may come in any order, and serve takes no positional arguments, so a stray word ends in
// the UsageError below.
ServeOptions parse_serve(ArgumentReader& reader) {
  ServeOptions options;
  while (!reader.done()) {
    const std::string argument = reader.next();
    if (take_common(reader, argument, options.common)) continue;
    if (argument == "--dev") {
      reader.refuse_value(argument);
      options.development = true;
    } else if (argument == "--listen") {
      options.listen = reader.value_of(argument);
    } else if (argument == "--pages") {
      options.pages_dir = reader.value_of(argument);
    } else {
      throw UsageError("serve: unknown argument \"" + argument + "\"");
    }
  }
  return options;
}

// The word right after "admin" must be the command. Options come after it: in "admin --data DIR
// list-users", "--data" is read as the command and refused. Once the action is known, the loop
// accepts only the arguments that belong to it.
AdminOptions parse_admin(ArgumentReader& reader) {
  if (reader.done())
    throw UsageError(
        "admin needs a command: grant-member, revoke-member, list-users, backup or telemetry");
  AdminOptions options;
  const std::string action = reader.next();
  if (action == "grant-member") {
    options.action = AdminAction::grant_member;
  } else if (action == "revoke-member") {
    options.action = AdminAction::revoke_member;
  } else if (action == "list-users") {
    options.action = AdminAction::list_users;
  } else if (action == "backup") {
    options.action = AdminAction::backup;
  } else if (action == "telemetry") {
    // With nothing after "telemetry" the empty string matches neither word, so a missing
    // subcommand gets the same message as a wrong one. Testing done() first keeps next() from
    // reading past the end.
    const std::string what = reader.done() ? "" : reader.next();
    if (what == "list") {
      options.action = AdminAction::telemetry_list;
    } else if (what == "test") {
      options.action = AdminAction::telemetry_test;
    } else {
      throw UsageError("admin telemetry needs list or test ID");
    }
  } else {
    throw UsageError("admin: unknown command \"" + action + "\"");
  }
  // At most one of these three is true. It decides which field a positional argument fills and
  // which one is required at the end; list-users and "telemetry list" set none, so they refuse
  // every positional argument.
  const bool wants_email =
      options.action == AdminAction::grant_member || options.action == AdminAction::revoke_member;
  const bool wants_file = options.action == AdminAction::backup;
  const bool wants_source = options.action == AdminAction::telemetry_test;
  while (!reader.done()) {
    const std::string argument = reader.next();
    if (take_common(reader, argument, options.common)) continue;
    // The action is part of the condition, so --days with any other command falls through to the
    // unexpected-argument error instead of being silently ignored.
    if (argument == "--days" && options.action == AdminAction::grant_member) {
      options.days = parse_days(reader.value_of(argument));
    } else if (wants_email && options.email.empty() && !argument.starts_with("-")) {
      options.email = argument;
    } else if (wants_file && options.file.empty() && !argument.starts_with("-")) {
      options.file = argument;
    } else if (wants_source && options.source.empty() && !argument.starts_with("-")) {
      options.source = argument;
    } else {
      throw UsageError("admin " + action + ": unexpected argument \"" + argument + "\"");
    }
  }
  // Checked only after the loop, because the positional argument may follow the options, as in
  // "grant-member --days 30 EMAIL".
  if (wants_email && options.email.empty()) throw UsageError("admin " + action + " needs an EMAIL");
  if (wants_file && options.file.empty()) throw UsageError("admin backup needs a FILE");
  if (wants_source && options.source.empty())
    throw UsageError("admin telemetry test needs a source ID");
  return options;
}

}  // namespace

// A help request returns the command as it was constructed, with no kind assigned here, so the
// default kind has to be the one the caller treats as help. Otherwise `kind` and the matching
// options are set together, and only that one set of options is filled in.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine command;
  // Has to come first: front() on an empty vector is undefined behaviour.
  if (arguments.empty()) throw UsageError("missing command; try --help");
  if (arguments.front() == "help") return command;
  // Looks through all arguments before anything is parsed, so "serve --bogus --help" shows the
  // help instead of an error about --bogus. This also holds where the word stands as an option's
  // value. The bare word "help" counts only in first place.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return command;
  }
  ArgumentReader reader(arguments);
  const std::string verb = reader.next();
  if (verb == "serve") {
    command.kind = CommandLine::Kind::serve;
    command.serve = parse_serve(reader);
  } else if (verb == "admin") {
    command.kind = CommandLine::Kind::admin;
    command.admin = parse_admin(reader);
  } else {
    throw UsageError("unknown command \"" + verb + "\"; try --help");
  }
  return command;
}

// A raw string, so line breaks and indentation are printed exactly as they stand here, and the
// text must not contain a closing parenthesis directly followed by a double quote, which would end
// it. Nothing ties it to the parser: an option or command added, renamed or removed in
// parse_serve, parse_admin or take_common has to be changed here by hand, in the usage lines as
// well as in the section that explains it. The same goes for the defaults and limits it quotes,
// which are set elsewhere.
const char* const kHelpText =
    R"(quorvex-server: the Quorvex web server (website, accounts, AI proxy, speech, forms)

Usage:
  quorvex-server serve [--dev] [--config FILE] [--data DIR] [--listen HOST:PORT] [--pages DIR]
  quorvex-server admin grant-member EMAIL [--days N] [--config FILE] [--data DIR]
  quorvex-server admin revoke-member EMAIL [--config FILE] [--data DIR]
  quorvex-server admin list-users [--config FILE] [--data DIR]
  quorvex-server admin backup FILE [--config FILE] [--data DIR]
  quorvex-server admin telemetry list|test ID [--config FILE]
  quorvex-server --help

serve
  Production mode (default) serves one origin, 127.0.0.1:8080 unless --listen says
  otherwise: the website (the page set), the account service /api/auth/*, the AI
  proxy /api/proxy, speech-to-text /api/asr and the form endpoints
  /api/applicant/submit, /api/university/submit, /api/open-day/submit.
  --dev         development mode on the loopback ports the pages expect:
                pages and forms on 8001, accounts on 5001, proxy and speech on
                5002 (--listen then sets only the host).
  --listen H:P  address to listen on; port 0 picks a free port. The line printed
                at start names the addresses actually served.
  --pages DIR   serve the page set from DIR instead of the one built in.
  --data DIR    data directory (see below).
  --config FILE JSON configuration file (see below).

admin (safe while the server runs on the same data directory)
  grant-member EMAIL [--days N]  make the account a member for N days (default
                                 365), counted from its current expiry when that
                                 lies ahead, else from now.
  revoke-member EMAIL            end the membership now.
  list-users                     one line per account (tab-separated).
  backup FILE                    a consistent copy of the SQLite database in FILE
                                 (a new file) while the server runs; with
                                 PostgreSQL use pg_dump instead.
  telemetry list                 the configured meters (tab-separated).
  telemetry test ID              read source ID once now and print each point's
                                 raw registers and value (commissioning a meter map).

Data directory
  Default $XDG_DATA_HOME/quorvex-server, else ~/.local/share/quorvex-server.
  quorvex.db   SQLite database (accounts, sessions, reset links, submissions),
               unless database_url names a PostgreSQL database
  uploads/     files sent with website forms, under generated names
  outbox/      mails as .eml files when no SMTP server is configured (or when
               every attempt to send failed), e.g. the password-reset links
  mail-queue/  mails waiting for (another) attempt over SMTP; kept across restarts
  Everything in it is created readable by the server's user only.

Configuration file (JSON; every key optional; relative paths are relative to the file;
a key beginning with // is a comment and never read)
  {"listen": "127.0.0.1:8080", "data_dir": "...", "pages_dir": "...",
   "public_origin": "https://www.example.com",   origin used in mailed links
   "tls": {"cert_file": "...", "key_file": "..."},  serve HTTPS natively
   "deepseek": {"base_url": "...", "api_key": "..."},
   "dashscope": {"base_url": "...", "api_key": "..."},
   "asr": {"base_url": "...", "api_key": "...", "model": "whisper-1"},
   "mail": {"smtp_url": "smtps://host:465", "smtp_user": "...", "smtp_password": "...",
            "from": "Quorvex <noreply@example.com>", "forms_to": "office@example.com",
            "attempts": 10, "retry_after_seconds": 30},
   "database_url": "postgresql://user@host:5432/db",
   "metrics_listen": "127.0.0.1:9464", "access_log": "access.log",
   "trial_membership": false, "trust_forwarded_for": false,
   "proxy_requests_per_minute": 20, "proxy_request_burst": 40,
   "proxy_open_requests_per_user": 4, "stream_time_limit_seconds": 600,
   "registrations_per_hour": 30, "worker_threads": 256,
   "telemetry": {"retention_days": 90, "sources": [...]}}  meters, see docs/telemetry.md
  database_url: share one PostgreSQL database between several servers (accounts,
  sessions and every limit then hold across all of them); unset: SQLite.
  metrics_listen: serve /metrics (Prometheus text format) on this address of its
  own; unset: no metrics. /healthz answers while the process runs, /readyz only
  while the database answers too.
  access_log: one line per request (time, client address, method, path without
  query, status, bytes, duration, user id) to this file, or "-" for standard
  output; never headers, bodies, tokens or passwords. Unset: no access log.
  mail.attempts / retry_after_seconds: SMTP deliveries tried before a message
  is left in outbox/, and the first wait between them (doubling, at most 1 h).
  registrations_per_hour: accounts one client address may create an hour.
  proxy_request_burst / proxy_requests_per_minute: each user's AI requests are a
  token bucket holding the burst (default 40: three expert meetings) that
  refills at the rate a minute (default 20); beyond it 429 with Retry-After.
  proxy_open_requests_per_user: AI requests one user may have open at once (on
  all servers of one database together); more get 429 until one ends.
  stream_time_limit_seconds: the longest one streamed AI answer may run (default
  600); it then ends with an error event.
  base_url is an OpenAI-compatible API base ending before /chat/completions (or
  /audio/transcriptions), so a local OpenAI-compatible model server works too.
  asr.model: the transcription model asked of the speech service (default whisper-1).
  worker_threads (12 to 65536): requests served at once; AI requests may hold all but a quarter.
  Every open AI answer holds one for its whole length; a quarter of them (at
  least 8) stays free for the website and accounts, and further AI requests get
  503 "AI 服务繁忙" with Retry-After until one ends.
  trust_forwarded_for: take the client address from X-Forwarded-For (only
  behind a reverse proxy that sets it).

Environment (overrides the file)
  QUORVEX_DEEPSEEK_BASE_URL, QUORVEX_DEEPSEEK_API_KEY
  QUORVEX_DASHSCOPE_BASE_URL, QUORVEX_DASHSCOPE_API_KEY
  QUORVEX_ASR_BASE_URL, QUORVEX_ASR_API_KEY, QUORVEX_ASR_MODEL
  QUORVEX_SMTP_URL, QUORVEX_SMTP_USER, QUORVEX_SMTP_PASSWORD, QUORVEX_MAIL_FROM
  QUORVEX_MAIL_ATTEMPTS, QUORVEX_MAIL_RETRY_SECONDS
  QUORVEX_DATABASE_URL, QUORVEX_METRICS_LISTEN, QUORVEX_ACCESS_LOG
  QUORVEX_PROXY_REQUESTS_PER_MINUTE, QUORVEX_PROXY_REQUEST_BURST
  QUORVEX_PROXY_OPEN_REQUESTS_PER_USER, QUORVEX_STREAM_TIME_LIMIT_SECONDS
  QUORVEX_AI_LEASE_SECONDS     with PostgreSQL: how soon a dead server's open AI
                               requests stop counting (default 60)
  QUORVEX_TRIAL_MEMBERSHIP=1   new accounts are members (for local trials; off by default)

Exit status: 0 success, 1 failure (one line on stderr), 2 bad command line.
)";

}  // namespace quorvex::server
