#include "proxy/proxy_routes.hpp"

#include <memory>

#include "proxy/chat_request.hpp"
#include "proxy/forward_slots.hpp"
#include "proxy/provider_request.hpp"
#include "proxy/proxy_errors.hpp"
#include "proxy/proxy_limits.hpp"
#include "proxy/proxy_log.hpp"
#include "proxy/rate_limiter.hpp"
#include "proxy/request_body.hpp"
#include "proxy/stream_relay.hpp"
#include "proxy/upstream_transfer.hpp"

namespace quorvex::server {
namespace {

struct ProxyContext {
  ProxyContext(const Settings& settings, const SessionVerifier& sessions, const ProxyLimits& limits)
      : settings(settings),
        sessions(sessions),
        limits(limits),
        own_rate_limiter(settings.proxy_requests_per_minute),
        rate_limiter(limits.shared_rate_limit ? *limits.shared_rate_limit : own_rate_limiter),
        slots(forward_capacity(settings.worker_threads)) {}

  const Settings& settings;
  const SessionVerifier& sessions;
  const ProxyLimits limits;
  RateLimiter own_rate_limiter;
  RequestRateLimit& rate_limiter;
  ForwardSlots slots;  // requests to the providers open on this server
};

// Everything one forwarded request needs, owned by the response's stream.
struct ForwardJob {
  UpstreamPost post;
  std::string provider_name;
  std::string note;  // "user 7, deepseek-chat": for the log
  std::unique_ptr<ForwardSlot> slot;
};

const char* outcome_name(RelayOutcome outcome) {
  switch (outcome) {
    case RelayOutcome::completed:
      return "completed";
    case RelayOutcome::provider_error:
      return "provider error";
    case RelayOutcome::broken:
      return "upstream failed";
    case RelayOutcome::client_gone:
      return "cancelled by the client";
  }
  return "?";
}

// Runs the provider transfer on this worker thread, writing events as they
// come. True when the answer may end normally.
bool relay_stream(const ForwardJob& job, httplib::DataSink& sink) {
  StreamRelay relay(
      [&sink](std::string_view bytes) { return sink.write(bytes.data(), bytes.size()); },
      job.provider_name, job.post.api_key);
  UpstreamCallbacks callbacks;
  callbacks.on_body = [&relay](long status, std::string_view type, std::string_view bytes) {
    return relay.on_upstream_bytes(status, type, bytes);
  };
  callbacks.keep_going = [&sink] { return sink.is_writable(); };
  const UpstreamResult transfer = post_upstream(job.post, callbacks);
  const RelayOutcome outcome = relay.finish(transfer);

  std::string note = "proxy stream (" + job.note + "): " + outcome_name(outcome);
  if (!transfer.detail.empty() && outcome == RelayOutcome::broken) note += ": " + transfer.detail;
  log_proxy_note(note);
  return outcome == RelayOutcome::completed || outcome == RelayOutcome::provider_error;
}

void stream_answer(std::shared_ptr<ForwardJob> job, httplib::Response& res) {
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Accel-Buffering", "no");
  // Exactly "text/event-stream": cpp-httplib compresses every other text type
  // for clients that accept it, which would hold the events back. Event
  // streams are UTF-8 by definition.
  res.set_chunked_content_provider(
      "text/event-stream", [job](std::size_t, httplib::DataSink& sink) {
        bool ends_normally = false;
        try {
          ends_normally = relay_stream(*job, sink);
        } catch (...) {
        }
        // Given back before the page sees the end, so that a page asking again
        // at once finds the place free.
        job->slot->release();
        if (!ends_normally)
          return false;  // a broken answer must not look finished: no closing chunk
        sink.done();
        return true;
      });
}

// Statuses of a provider's error as the pages should see them. 401 and 402
// mean "log in again" and "become a member" to the pages, so a provider's
// own 401/402/403 (a problem with the server's key) becomes 502.
int page_status_for(long upstream_status) {
  switch (upstream_status) {
    case 400:
    case 413:
    case 422:
      return 400;
    case 429:
      return 429;
    case 408:
    case 504:
      return 504;
    default:
      return 502;
  }
}

void answer_whole(const ForwardJob& job, const ProxyLimits& limits, httplib::Response& res) {
  std::string body;
  bool too_large = false;
  UpstreamCallbacks callbacks;
  callbacks.on_body = [&](long, std::string_view, std::string_view bytes) {
    if (body.size() + bytes.size() > limits.max_answer_bytes) {
      too_large = true;
      return false;
    }
    body.append(bytes);
    return true;
  };
  const UpstreamResult transfer = post_upstream(job.post, callbacks);
  log_proxy_note("proxy answer (" + job.note + "): HTTP " + std::to_string(transfer.status) +
                 (transfer.detail.empty() ? "" : ", " + transfer.detail));

  if (too_large) return answer_error(res, 502, job.provider_name + " 服务的回答过大。");
  if (transfer.end == UpstreamEnd::timed_out) {
    return answer_error(res, 504, job.provider_name + " 服务响应超时，请重试。");
  }
  if (transfer.end != UpstreamEnd::finished) {
    return answer_error(res, 502, "无法连接 " + job.provider_name + " 服务，请稍后再试。");
  }
  if (transfer.status < 200 || transfer.status >= 300) {
    res.status = page_status_for(transfer.status);
    const nlohmann::json error = provider_error(static_cast<int>(transfer.status), body,
                                                job.provider_name, job.post.api_key);
    res.set_content(json_text({{"error", error}}), "application/json; charset=utf-8");
    return;
  }
  if (nlohmann::json::parse(body, nullptr, false).is_discarded()) {
    return answer_error(res, 502, job.provider_name + " 服务返回了无法识别的回答。");
  }
  res.status = 200;
  res.set_content(std::move(body), "application/json; charset=utf-8");
}

// The calling member, or nothing after answering 401 or 402. The body is not
// read for callers turned away, so their connection closes after the answer.
std::optional<SessionUser> admit_member(const ProxyContext& context, const httplib::Request& req,
                                        httplib::Response& res) {
  const std::string authorization = req.get_header_value("Authorization");
  std::optional<SessionUser> user;
  if (!authorization.empty()) user = context.sessions.verify(authorization);
  if (!user) {
    close_after_answer(res);
    answer_error(res, 401, authorization.empty() ? kMissingTokenText : kInvalidTokenText);
    return std::nullopt;
  }
  if (!user->is_member) {
    close_after_answer(res);
    answer_error(res, 402, kMembershipRequiredText);
    return std::nullopt;
  }
  return user;
}

void handle_chat(ProxyContext& context, const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& reader) {
  const std::optional<SessionUser> user = admit_member(context, req, res);
  if (!user) return;

  std::string body;
  switch (read_body(reader, context.limits.max_body_bytes, body)) {
    case BodyRead::complete:
      break;
    case BodyRead::too_large:
      close_after_answer(res);
      return answer_error(res, 413,
                          "请求体过大：最多 " +
                              std::to_string(context.limits.max_body_bytes / (1024 * 1024)) +
                              " MiB");
    case BodyRead::failed:
      close_after_answer(res);
      return answer_error(res, 400, "请求体读取失败");
  }

  ChatRequestParse parsed = parse_chat_request(body, context.limits);
  if (!parsed.request) return answer_error(res, 400, parsed.error);
  const ChatRequest& request = *parsed.request;

  const ProviderSettings& provider = provider_settings(context.settings, request.provider);
  const std::string name = provider_name(request.provider);
  if (!provider.configured() || provider.api_key.empty()) {
    const char* variable =
        request.provider == Provider::deepseek ? "QUORVEX_DEEPSEEK" : "QUORVEX_DASHSCOPE";
    return answer_error(res, 503,
                        name + " 服务尚未配置（服务器需要 " + variable + "_BASE_URL 和 " +
                            variable + "_API_KEY）。");
  }

  // Before the rate limiter: a request turned away for lack of room costs the
  // user nothing.
  std::unique_ptr<ForwardSlot> slot = context.slots.try_take();
  if (!slot) {
    log_proxy_note("proxy busy: user " + std::to_string(user->id) + " turned away, " +
                   std::to_string(context.slots.open()) + " requests open");
    res.set_header("Retry-After", "5");
    return answer_error(res, 503, "AI 服务繁忙，请稍后再试。");
  }

  if (const auto wait = context.rate_limiter.try_acquire(user->id)) {
    res.set_header("Retry-After", std::to_string(wait->count()));
    return answer_error(res, 429,
                        "请求过于频繁：每分钟最多 " +
                            std::to_string(context.settings.proxy_requests_per_minute) +
                            " 次 AI 请求，请 " + std::to_string(wait->count()) + " 秒后再试。");
  }

  auto job = std::make_shared<ForwardJob>();
  job->post.url = chat_completions_url(provider);
  job->post.api_key = provider.api_key;
  job->post.body = json_text(provider_body(request));
  job->post.connect_timeout = context.limits.connect_timeout;
  job->provider_name = name;
  job->note = "user " + std::to_string(user->id) + ", " + effective_model(request);
  job->slot = std::move(slot);
  if (request.stream) {
    job->post.stall_timeout = context.limits.stream_stall_timeout;
    stream_answer(std::move(job), res);
  } else {
    job->post.total_timeout = context.limits.answer_timeout;
    answer_whole(*job, context.limits, res);
  }
}

}  // namespace

void register_proxy_routes(httplib::Server& http, const Settings& settings,
                           const SessionVerifier& sessions, const ProxyLimits& limits) {
  auto context = std::make_shared<ProxyContext>(settings, sessions, limits);
  http.Post("/api/proxy", [context](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
    handle_chat(*context, req, res, reader);
  });
}

void register_proxy_routes(httplib::Server& http, const Settings& settings,
                           const SessionVerifier& sessions) {
  register_proxy_routes(http, settings, sessions, ProxyLimits{});
}

}  // namespace quorvex::server
