/*
 * Fills a Settings object from a JSON configuration file and from environment variables, then
 * completes and checks it. Each source overwrites only what it names, so the order of the calls
 * decides which one wins: load_config_file, then apply_environment, then finish_settings once no
 * source is left to apply. Shape and type errors are found while reading; ranges and settings that
 * depend on each other are checked at the end, because their parts may come from different
 * sources. Bad input ends in a ConfigError, and the Settings object may by then be partly changed.
 */
#include "core/settings_loader.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/text.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;

// JSON has no comments: a key that begins with "//" is one, at any level, and
// its value is never read. The packaged configuration file writes each setting
// as "//name" so that removing the two slashes turns it on.
bool is_comment_key(const std::string& key) { return key.starts_with("//"); }

// The configuration file refuses keys it does not know, so that a typo cannot
// silently leave a setting at its default.
void refuse_unknown_keys(const json& object, const std::set<std::string>& known,
                         const std::string& where) {
  // `where` is the dotted path of the section, empty at the top level, so a stray "cert" inside
  // "tls" is reported as "tls.cert".
  for (const auto& [key, value] : object.items()) {
    if (!known.contains(key) && !is_comment_key(key)) {
      throw ConfigError("configuration: unknown key \"" + where + key + "\"");
    }
  }
}

// An absent key keeps `current`, which is how defaults survive a file that does not mention them.
// A key that is present wins even with an empty string; null is not a string and is refused.
std::string read_string(const json& object, const char* key, const std::string& where,
                        const std::string& current) {
  if (!object.contains(key)) return current;
  const json& value = object.at(key);
  if (!value.is_string()) {
    throw ConfigError("configuration: \"" + where + key + "\" must be a string");
  }
  return value.get<std::string>();
}

// Takes only JSON true and false: 1, 0 and "true" are refused instead of being converted.
bool read_bool(const json& object, const char* key, bool current) {
  if (!object.contains(key)) return current;
  const json& value = object.at(key);
  if (!value.is_boolean()) {
    throw ConfigError(std::string("configuration: \"") + key + "\" must be true or false");
  }
  return value.get<bool>();
}

// Checks the type only, so 20 passes while 20.0 and "20" are refused. Zero and negative numbers
// get through here and are left to finish_settings.
int read_int(const json& object, const char* key, int current) {
  if (!object.contains(key)) return current;
  const json& value = object.at(key);
  if (!value.is_number_integer()) {
    throw ConfigError(std::string("configuration: \"") + key + "\" must be a whole number");
  }
  return value.get<int>();
}

// An absent section reads as an empty object, so callers need no branch for it and their settings
// keep the current values. The result refers into `object` or to the static empty one, so it must
// not outlive the parsed document.
const json& section(const json& object, const char* key) {
  static const json empty = json::object();
  if (!object.contains(key)) return empty;
  const json& value = object.at(key);
  if (!value.is_object()) {
    throw ConfigError(std::string("configuration: \"") + key + "\" must be an object");
  }
  return value;
}

// The section `key` of a provider; `extra_keys` are its keys beyond the URL and key.
const json& read_provider(const json& root, const char* key, ProviderSettings& provider,
                          const std::set<std::string>& extra_keys = {}) {
  // The section is returned so that the caller can read its extra keys itself, as load_config_file
  // does with the speech model. Each extra key must also be passed in `extra_keys`, or the check
  // below refuses it.
  const json& object = section(root, key);
  const std::string where = std::string(key) + ".";
  std::set<std::string> known{"base_url", "api_key"};
  known.insert(extra_keys.begin(), extra_keys.end());
  refuse_unknown_keys(object, known, where);
  provider.base_url = read_string(object, "base_url", where, provider.base_url);
  provider.api_key = read_string(object, "api_key", where, provider.api_key);
  return object;
}

// Paths in the file are relative to the file's own folder.
std::filesystem::path resolve(const std::filesystem::path& base, const std::string& path) {
  // Empty must stay empty, since it means "not set" to the code that reads these paths; joined to
  // the base it would name the configuration folder instead.
  if (path.empty()) return {};
  const std::filesystem::path candidate(path);
  return candidate.is_absolute() ? candidate : base / candidate;
}

// Answers -1 for anything but a plain decimal number from 0 to 65535. from_chars accepts neither
// leading spaces nor a plus sign, and comparing `end` with the end of the text refuses a tail, as
// in "80a". Zero is a valid result.
int parse_port(std::string_view text) {
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return -1;
  }
  return port;
}

// The form types the website's pages send; a template for any other is a typo.
const std::set<std::string> kEmailFormTypes{"investor",    "applicant",    "university",
                                            "openDay",     "waterReserve", "monitorTrial",
                                            "platformJoin"};

// Merges into the templates already there: a form type named here replaces its earlier id, the
// others stay. Templates from the environment therefore add to those of the file. Here `where`
// carries no final dot, because it also names the whole object in the first error.
void read_email_templates(const json& templates, EmailJsSettings& emailjs,
                          const std::string& where) {
  if (!templates.is_object())
    throw ConfigError("configuration: \"" + where + "\" must be an object");
  for (const auto& [type, id] : templates.items()) {
    if (is_comment_key(type)) continue;
    if (!kEmailFormTypes.contains(type)) {
      throw ConfigError("configuration: unknown form type \"" + where + "." + type + "\"");
    }
    if (!id.is_string()) {
      throw ConfigError("configuration: \"" + where + "." + type + "\" must be a string");
    }
    emailjs.templates[type] = id.get<std::string>();
  }
}

void read_emailjs(const json& root, EmailJsSettings& emailjs) {
  const json& object = section(root, "emailjs");
  refuse_unknown_keys(object,
                      {"public_key", "service_id", "recipient_email", "api_origin", "templates"},
                      "emailjs.");
  emailjs.public_key = read_string(object, "public_key", "emailjs.", emailjs.public_key);
  emailjs.service_id = read_string(object, "service_id", "emailjs.", emailjs.service_id);
  emailjs.recipient_email =
      read_string(object, "recipient_email", "emailjs.", emailjs.recipient_email);
  emailjs.api_origin = read_string(object, "api_origin", "emailjs.", emailjs.api_origin);
  // section() is not used here because read_email_templates checks for an object itself, with a
  // message that also suits the environment variable.
  if (object.contains("templates")) {
    read_email_templates(object.at("templates"), emailjs, "emailjs.templates");
  }
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied because a string_view need not end in the zero byte that getenv relies
    // on.
    const char* value = std::getenv(std::string(name).c_str());
    // An unset variable gives nothing, a variable set to nothing gives an empty string.
    // apply_environment treats the two differently.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

HostPort parse_host_port(std::string_view host_and_port, const std::string& what) {
  // `port_text` below is a view into this copy, so the copy has to live until the port has been
  // parsed.
  const std::string text(host_and_port);
  const auto bad = [&] {
    return ConfigError("bad " + what + " \"" + text +
                       "\": expected HOST:PORT, e.g. 127.0.0.1:8080");
  };
  std::string host;
  std::string_view port_text;
  // Brackets let an IPv6 address keep its colons: in "[::1]:8080" the "]:" is found at 4, the host
  // is the 3 characters from 1, "::1", and the port starts at 6.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) throw bad();
    host = text.substr(1, close - 1);
    port_text = std::string_view(text).substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // Without brackets exactly one colon is allowed. "::1:80" is refused, as it could be read as
    // an address alone or as an address with a port.
    if (colon == std::string::npos || text.find(':') != colon) throw bad();
    host = text.substr(0, colon);
    port_text = std::string_view(text).substr(colon + 1);
  }
  const int port = parse_port(port_text);
  // A missing host, as in ":8080", is an error and does not mean all interfaces. Port 0 is
  // accepted.
  if (host.empty() || port < 0) throw bad();
  return {host, port};
}

void apply_listen_address(Settings& settings, std::string_view host_and_port) {
  // Parsed in full before either field is assigned, so a bad address leaves the earlier host and
  // port in place.
  const HostPort address = parse_host_port(host_and_port, "listen address");
  settings.listen_host = address.host;
  settings.listen_port = address.port;
}

void load_config_file(Settings& settings, const std::filesystem::path& config_file) {
  std::ifstream in(config_file, std::ios::binary);
  if (!in) throw ConfigError("cannot read configuration file " + config_file.string());
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, a syntax error comes back as a discarded value and can be reported
  // as a ConfigError that names the file.
  const json root = json::parse(text.str(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    throw ConfigError("configuration file " + config_file.string() + " is not a JSON object");
  }
  // Runs before the first setting is changed. A new top-level setting has to be added to this list
  // as well as read below, otherwise files that use it are refused.
  refuse_unknown_keys(root,
                      {"listen",
                       "data_dir",
                       "pages_dir",
                       "public_origin",
                       "tls",
                       "deepseek",
                       "dashscope",
                       "asr",
                       "mail",
                       "emailjs",
                       "trial_membership",
                       "trust_forwarded_for",
                       "proxy_requests_per_minute",
                       "proxy_request_burst",
                       "proxy_open_requests_per_user",
                       "stream_time_limit_seconds",
                       "registrations_per_hour",
                       "worker_threads",
                       "database_url",
                       "metrics_listen",
                       "access_log",
                       "telemetry"},
                      "");
  // For a bare file name the parent is empty, and relative paths then stay relative to the working
  // directory.
  const std::filesystem::path base = config_file.parent_path();

  // Guarded by contains() because the fallback is an empty string, which would fail as an address.
  // The paths below are guarded so that an absent key does not clear a value set earlier.
  if (root.contains("listen")) apply_listen_address(settings, read_string(root, "listen", "", ""));
  if (root.contains("data_dir"))
    settings.data_dir = resolve(base, read_string(root, "data_dir", "", ""));
  if (root.contains("pages_dir"))
    settings.pages_dir = resolve(base, read_string(root, "pages_dir", "", ""));
  settings.public_origin = read_string(root, "public_origin", "", settings.public_origin);

  const json& tls = section(root, "tls");
  refuse_unknown_keys(tls, {"cert_file", "key_file"}, "tls.");
  // An empty file name resolves to an empty path and so counts as no certificate; finish_settings
  // then insists that the key file is empty too.
  if (tls.contains("cert_file"))
    settings.tls_cert_file = resolve(base, read_string(tls, "cert_file", "tls.", "")).string();
  if (tls.contains("key_file"))
    settings.tls_key_file = resolve(base, read_string(tls, "key_file", "tls.", "")).string();

  read_provider(root, "deepseek", settings.deepseek);
  read_provider(root, "dashscope", settings.dashscope);
  // Only the speech service has a model key, so a "model" in one of the other two provider
  // sections is refused as unknown.
  const json& asr = read_provider(root, "asr", settings.asr, {"model"});
  settings.asr_model = read_string(asr, "model", "asr.", settings.asr_model);

  const json& mail = section(root, "mail");
  refuse_unknown_keys(mail,
                      {"smtp_url", "smtp_user", "smtp_password", "from", "forms_to", "attempts",
                       "retry_after_seconds"},
                      "mail.");
  settings.mail.smtp_url = read_string(mail, "smtp_url", "mail.", settings.mail.smtp_url);
  settings.mail.smtp_user = read_string(mail, "smtp_user", "mail.", settings.mail.smtp_user);
  settings.mail.smtp_password =
      read_string(mail, "smtp_password", "mail.", settings.mail.smtp_password);
  settings.mail.from = read_string(mail, "from", "mail.", settings.mail.from);
  settings.mail.forms_to = read_string(mail, "forms_to", "mail.", settings.mail.forms_to);
  settings.mail.attempts = read_int(mail, "attempts", settings.mail.attempts);
  settings.mail.retry_after_seconds =
      read_int(mail, "retry_after_seconds", settings.mail.retry_after_seconds);

  read_emailjs(root, settings.emailjs);
  // Kept as JSON text without a look inside: unknown keys or wrong types in this section raise no
  // error here.
  if (root.contains("telemetry")) settings.telemetry_json = root.at("telemetry").dump();

  settings.trial_membership = read_bool(root, "trial_membership", settings.trial_membership);
  settings.trust_forwarded_for =
      read_bool(root, "trust_forwarded_for", settings.trust_forwarded_for);
  settings.proxy_requests_per_minute =
      read_int(root, "proxy_requests_per_minute", settings.proxy_requests_per_minute);
  settings.proxy_request_burst =
      read_int(root, "proxy_request_burst", settings.proxy_request_burst);
  settings.proxy_open_requests_per_user =
      read_int(root, "proxy_open_requests_per_user", settings.proxy_open_requests_per_user);
  settings.stream_time_limit_seconds =
      read_int(root, "stream_time_limit_seconds", settings.stream_time_limit_seconds);
  settings.registrations_per_hour =
      read_int(root, "registrations_per_hour", settings.registrations_per_hour);
  settings.worker_threads = read_int(root, "worker_threads", settings.worker_threads);
  settings.database_url = read_string(root, "database_url", "", settings.database_url);
  settings.metrics_listen = read_string(root, "metrics_listen", "", settings.metrics_listen);
  if (root.contains("access_log")) {
    const std::string log = read_string(root, "access_log", "", "");
    // "-" stands for standard output and empty for no log, so neither may be turned into a path.
    // Other names are taken from the file's folder, whereas QUORVEX_ACCESS_LOG is kept exactly as
    // given.
    settings.access_log = log == "-" || log.empty() ? log : resolve(base, log).string();
  }
}

// Covers only part of the settings: the listen address, TLS files, worker threads and
// registrations per hour, for example, have no variable here. The lease time is the reverse case,
// with a variable but no key in the configuration file.
void apply_environment(Settings& settings, const EnvironmentLookup& env) {
  // A variable that is set but empty still overwrites. An empty QUORVEX_SMTP_URL thus clears the
  // file's SMTP address and sends mail to the outbox folder.
  const auto take = [&](const char* name, std::string& target) {
    if (auto value = env(name)) target = *value;
  };
  take("QUORVEX_DEEPSEEK_BASE_URL", settings.deepseek.base_url);
  take("QUORVEX_DEEPSEEK_API_KEY", settings.deepseek.api_key);
  take("QUORVEX_DASHSCOPE_BASE_URL", settings.dashscope.base_url);
  take("QUORVEX_DASHSCOPE_API_KEY", settings.dashscope.api_key);
  take("QUORVEX_ASR_BASE_URL", settings.asr.base_url);
  take("QUORVEX_ASR_API_KEY", settings.asr.api_key);
  take("QUORVEX_ASR_MODEL", settings.asr_model);
  take("QUORVEX_SMTP_URL", settings.mail.smtp_url);
  take("QUORVEX_SMTP_USER", settings.mail.smtp_user);
  take("QUORVEX_SMTP_PASSWORD", settings.mail.smtp_password);
  take("QUORVEX_MAIL_FROM", settings.mail.from);
  take("QUORVEX_DATABASE_URL", settings.database_url);
  take("QUORVEX_METRICS_LISTEN", settings.metrics_listen);
  take("QUORVEX_ACCESS_LOG", settings.access_log);

  // Unlike `take`, an empty value is an error here, because it holds no number.
  const auto take_int = [&](const char* name, int& target) {
    const auto value = env(name);
    if (!value) return;
    std::size_t used = 0;
    try {
      // stoi stops at the first character that is no digit and reports how many it used: for "30s"
      // that is 2 of 3, so the check below refuses it. Text without a number and values too large
      // for an int make stoi throw and end in the same message.
      target = std::stoi(*value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != value->size()) {
      throw ConfigError(std::string(name) + " must be a whole number, not \"" + *value + "\"");
    }
  };
  take_int("QUORVEX_MAIL_ATTEMPTS", settings.mail.attempts);
  take_int("QUORVEX_MAIL_RETRY_SECONDS", settings.mail.retry_after_seconds);
  take_int("QUORVEX_PROXY_REQUESTS_PER_MINUTE", settings.proxy_requests_per_minute);
  take_int("QUORVEX_PROXY_REQUEST_BURST", settings.proxy_request_burst);
  take_int("QUORVEX_PROXY_OPEN_REQUESTS_PER_USER", settings.proxy_open_requests_per_user);
  take_int("QUORVEX_AI_LEASE_SECONDS", settings.ai_lease_seconds);
  take_int("QUORVEX_STREAM_TIME_LIMIT_SECONDS", settings.stream_time_limit_seconds);

  take("QUORVEX_EMAILJS_PUBLIC_KEY", settings.emailjs.public_key);
  take("QUORVEX_EMAILJS_SERVICE_ID", settings.emailjs.service_id);
  take("QUORVEX_EMAILJS_RECIPIENT_EMAIL", settings.emailjs.recipient_email);
  take("QUORVEX_EMAILJS_API_ORIGIN", settings.emailjs.api_origin);
  // An empty value counts as unset, since it is not valid JSON and would otherwise stop the start.
  if (auto templates = env("QUORVEX_EMAILJS_TEMPLATES"); templates && !templates->empty()) {
    const json parsed = json::parse(*templates, nullptr, false);
    // Only broken syntax is caught here; valid JSON of another kind, such as an array, is refused
    // by read_email_templates.
    if (parsed.is_discarded()) throw ConfigError("QUORVEX_EMAILJS_TEMPLATES must be a JSON object");
    read_email_templates(parsed, settings.emailjs, "QUORVEX_EMAILJS_TEMPLATES");
  }

  // Unset leaves the file's choice alone, while "0" or an empty value turns trial membership off
  // even if the file turned it on. Words such as "true" are refused.
  if (auto trial = env("QUORVEX_TRIAL_MEMBERSHIP")) {
    if (*trial == "1") {
      settings.trial_membership = true;
    } else if (*trial == "0" || trial->empty()) {
      settings.trial_membership = false;
    } else {
      throw ConfigError("QUORVEX_TRIAL_MEMBERSHIP must be 1 or 0, not \"" + *trial + "\"");
    }
  }
}

std::filesystem::path default_data_dir(const EnvironmentLookup& env) {
  // An empty variable is treated like an unset one, so the search falls through to HOME; otherwise
  // the folder would be relative to the working directory.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
    return std::filesystem::path(*xdg) / "quorvex-server";
  }
  if (auto home = env("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share" / "quorvex-server";
  }
  throw ConfigError("no data directory: neither XDG_DATA_HOME nor HOME is set; pass --data DIR");
}

// Call last, on the merged settings. It may be given a file with half of a pair, such as the SMTP
// user, as long as the environment supplied the other half.
void finish_settings(Settings& settings, const EnvironmentLookup& env) {
  // The default is looked up only when needed, so a service without HOME can run as long as its
  // data directory is given.
  if (settings.data_dir.empty()) settings.data_dir = default_data_dir(env);
  // Absolute, so that the start line and the mails name them unambiguously.
  settings.data_dir = std::filesystem::absolute(settings.data_dir);
  // An empty path selects the page set built into the program and has to stay empty.
  if (!settings.pages_dir.empty())
    settings.pages_dir = std::filesystem::absolute(settings.pages_dir);
  // The two differ exactly when one is set and the other is not; both or neither is fine.
  if (settings.tls_cert_file.empty() != settings.tls_key_file.empty()) {
    throw ConfigError("TLS needs both a certificate file and a key file");
  }
  if (!settings.mail.smtp_url.empty() && settings.mail.from.empty()) {
    throw ConfigError("QUORVEX_SMTP_URL is set but QUORVEX_MAIL_FROM is not");
  }
  if (settings.mail.smtp_user.empty() != settings.mail.smtp_password.empty()) {
    throw ConfigError("QUORVEX_SMTP_USER and QUORVEX_SMTP_PASSWORD go together");
  }
  // Below 12 the share kept free of AI requests would leave the AI too few.
  if (settings.worker_threads < 12 || settings.worker_threads > 65536) {
    throw ConfigError("worker_threads must lie between 12 and 65536");
  }
  if (settings.mail.attempts < 1 || settings.mail.retry_after_seconds < 1) {
    throw ConfigError("mail attempts and retry_after_seconds must be at least 1");
  }
  if (settings.registrations_per_hour < 1) {
    throw ConfigError("registrations_per_hour must be at least 1");
  }
  if (settings.proxy_requests_per_minute < 1) {
    throw ConfigError("proxy_requests_per_minute must be at least 1");
  }
  if (settings.proxy_request_burst < 1) {
    throw ConfigError("proxy_request_burst must be at least 1");
  }
  if (settings.proxy_open_requests_per_user < 1) {
    throw ConfigError("proxy_open_requests_per_user must be at least 1");
  }
  if (settings.stream_time_limit_seconds < 1) {
    throw ConfigError("stream_time_limit_seconds must be at least 1");
  }
  if (settings.ai_lease_seconds < 3) {
    throw ConfigError("QUORVEX_AI_LEASE_SECONDS must be at least 3");
  }
  for (const ProviderSettings* provider :
       {&settings.deepseek, &settings.dashscope, &settings.asr}) {
    const std::string& url = provider->base_url;
    if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
      throw ConfigError("provider base URL must start with http:// or https://: " + url);
    }
  }
  // Checked even when no speech service is configured. An empty QUORVEX_ASR_MODEL does not bring
  // back the default model; it replaces the name with nothing and ends here.
  if (settings.asr_model.empty() || has_control_character(settings.asr_model)) {
    throw ConfigError(
        "the speech model (asr.model, QUORVEX_ASR_MODEL) must be a non-empty name without "
        "control characters");
  }
  const std::string& email_origin = settings.emailjs.api_origin;
  if (!email_origin.empty() && email_origin.rfind("http://", 0) != 0 &&
      email_origin.rfind("https://", 0) != 0) {
    throw ConfigError("emailjs.api_origin must start with http:// or https://: " + email_origin);
  }
  while (!settings.public_origin.empty() && settings.public_origin.back() == '/') {
    settings.public_origin.pop_back();
  }
}

}  // namespace quorvex::server
