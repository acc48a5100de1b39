#include "proxy/proxy_routes.hpp"

#include <atomic>
#include <chrono>
#include <memory>

#include "http/response_stream.hpp"
#include "http/strict_json.hpp"
#include "proxy/chat_request.hpp"
#include "proxy/provider_request.hpp"
#include "proxy/proxy_errors.hpp"
#include "proxy/proxy_limits.hpp"
#include "proxy/proxy_log.hpp"
#include "proxy/stream_relay.hpp"
#include "proxy/upstream_transfer.hpp"

namespace quorvex::server {
namespace {

// How often an open stream asks whether its session is still a member's: a
// log-out or a revoked membership ends the stream within about this long.
constexpr std::chrono::seconds kSessionRecheck{2};

struct ProxyContext {
  const Settings& settings;
  AiGate& gate;
  UpstreamDriver& driver;
  const ProxyLimits limits;
  BlockingPool& checks;  // where open streams check their session
};

// Everything one forwarded request needs, kept until its transfer ends.
struct ForwardJob {
  UpstreamPost post;
  std::string provider_name;
  std::string provider_key;  // "deepseek", "dashscope": for the metrics
  std::string note;          // "user 7, deepseek-chat": for the log
  std::unique_ptr<ForwardSlot> slot;
  std::int64_t user_id = 0;
  std::string authorization;  // the caller's, for the checks while streaming
};

// The last event of a stream cut short because the server stops.
constexpr const char* kStoppingEvent =
    "data: {\"error\":{\"message\":\"服务器正在重启，回答不完整，请稍后重试。\","
    "\"code\":\"server_stopping\"}}\n\n";

// The last event of a stream that ran past the time limit, or whose session
// ended (log-out, password reset, membership revoked) while it ran.
constexpr const char* kTimeLimitEvent =
    "data: {\"error\":{\"message\":\"回答时间超过上限，已停止，请重试。\","
    "\"code\":\"stream_time_limit\"}}\n\n";
constexpr const char* kSessionEndedEvent =
    "data: {\"error\":{\"message\":\"登录已失效或会员已到期，回答已停止。\","
    "\"code\":\"session_ended\"}}\n\n";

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
    case RelayOutcome::unreadable_event:
      return "unreadable provider event";
  }
  return "?";
}

// The stream's state while the driver runs its transfer.
struct StreamingJob {
  // The parameter `job` is already moved from when `relay` is built, hence `this->job`. That works
  // only while `job` is declared before `relay`, since members are initialised in the order of
  // their declaration.
  StreamingJob(std::shared_ptr<ForwardJob> job, const std::shared_ptr<ResponseStream>& stream)
      : job(std::move(job)),
        stream(stream),
        relay([stream](std::string_view bytes) { return stream->write(std::string(bytes)); },
              this->job->provider_name, this->job->post.api_key) {}
  std::shared_ptr<ForwardJob> job;
  std::shared_ptr<ResponseStream> stream;
  StreamRelay relay;

  // Why the server ended the stream itself, if it did.
  enum class EndedBy { nothing, time_limit, session };
  std::atomic<EndedBy> ended_by{EndedBy::nothing};
  std::chrono::steady_clock::time_point deadline;
  // Session checks: the next one is due at `next_check` (read and written by
  // the driver only); one at a time runs on a pool and reports `revoked`.
  std::chrono::steady_clock::time_point next_check;
  std::atomic<bool> check_running{false};
  std::atomic<bool> revoked{false};
};

// Whether the transfer may go on: called by the driver while it runs. Past
// the time limit, or once a check found the session gone, the stream ends.
bool keep_streaming(ProxyContext& context, const std::shared_ptr<StreamingJob>& streaming) {
  using EndedBy = StreamingJob::EndedBy;
  if (streaming->stream->cancelled()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now >= streaming->deadline) {
    streaming->ended_by = EndedBy::time_limit;
    return false;
  }
  if (streaming->revoked) {
    streaming->ended_by = EndedBy::session;
    return false;
  }
  if (now >= streaming->next_check && !streaming->check_running.exchange(true)) {
    streaming->next_check = now + kSessionRecheck;
    const bool posted = context.checks.try_post([&gate = context.gate, streaming] {
      try {
        if (!gate.still_admitted(streaming->job->authorization)) streaming->revoked = true;
      } catch (const std::exception&) {
        // The database is away: the session is not known to be gone; ask again later.
      }
      streaming->check_running = false;
    });
    if (!posted) streaming->check_running = false;
  }
  return true;
}

// Starts the provider transfer on the driver; events reach the page as they come.
Response stream_answer(ProxyContext& context, std::shared_ptr<ForwardJob> job) {
  Response res;
  res.headers.set("Cache-Control", "no-cache");
  res.headers.set("X-Accel-Buffering", "no");
  res.headers.set("Content-Type", "text/event-stream");
  res.stream = std::make_shared<ResponseStream>();
  res.user_id = job->user_id;
  auto streaming = std::make_shared<StreamingJob>(std::move(job), res.stream);
  const auto now = std::chrono::steady_clock::now();
  streaming->deadline = now + std::chrono::seconds(context.settings.stream_time_limit_seconds);
  streaming->next_check = now + kSessionRecheck;
  const AiEvents& events = context.gate.events();
  events.opened();

  UpstreamCallbacks callbacks;
  callbacks.on_body = [streaming](long status, std::string_view type, std::string_view bytes) {
    return streaming->relay.on_upstream_bytes(status, type, bytes);
  };
  callbacks.keep_going = [&context, streaming] { return keep_streaming(context, streaming); };
  context.driver.start(
      streaming->job->post, callbacks, [streaming, &events](const UpstreamResult& transfer) {
        const RelayOutcome outcome = streaming->relay.finish(transfer);
        if (outcome == RelayOutcome::provider_error || outcome == RelayOutcome::broken ||
            outcome == RelayOutcome::unreadable_event) {
          events.failed(streaming->job->provider_key);
        }
        if (outcome == RelayOutcome::unreadable_event)
          events.unreadable(streaming->job->provider_key);
        events.closed();
        std::string note = "proxy stream (" + streaming->job->note + "): " + outcome_name(outcome);
        if (!transfer.detail.empty() && outcome == RelayOutcome::broken)
          note += ": " + transfer.detail;
        const bool stopping = streaming->stream->stopping();
        const StreamingJob::EndedBy ended_by = streaming->ended_by;
        if (stopping && outcome == RelayOutcome::client_gone) {
          streaming->stream->write(kStoppingEvent);
          note += " (server stopping)";
        } else if (outcome == RelayOutcome::client_gone &&
                   ended_by == StreamingJob::EndedBy::time_limit) {
          streaming->stream->write(kTimeLimitEvent);
          note += " (time limit)";
        } else if (outcome == RelayOutcome::client_gone &&
                   ended_by == StreamingJob::EndedBy::session) {
          streaming->stream->write(kSessionEndedEvent);
          note += " (session ended)";
        }
        log_proxy_note(note);
        // Given back before the page sees the end, so that a page asking again
        // at once finds the place free.
        streaming->job->slot->release();
        // A broken answer must not look finished: no closing chunk.
        streaming->stream->finish(!stopping && (outcome == RelayOutcome::completed ||
                                                outcome == RelayOutcome::provider_error));
      });
  return res;
}

// Statuses of a provider's error as the pages should see them. 401 and 402
// mean "log in again" and "become a member" to the pages, so a provider's
// own 401/402/403 (a problem with the server's key) becomes 502.
int page_status_for(long upstream_status) {
  switch (upstream_status) {
    // The provider refused the content of the request, so a 422, for example, reaches the page as
    // 400.
    case 400:
    case 413:
    case 422:
      return 400;
    case 429:
      return 429;
    case 408:
    case 504:
      return 504;
    // Takes in whatever is not listed, for instance 500, 503 or an unfollowed redirect.
    default:
      return 502;
  }
}

Response whole_answer(const ForwardJob& job, const UpstreamResult& transfer, std::string body,
                      bool too_large) {
  log_proxy_note("proxy answer (" + job.note + "): HTTP " + std::to_string(transfer.status) +
                 (transfer.detail.empty() ? "" : ", " + transfer.detail));
  Response res;
  res.user_id = job.user_id;
  if (too_large) {
    answer_error(res, 502, job.provider_name + " 服务的回答过大。");
  } else if (transfer.end == UpstreamEnd::timed_out) {
    answer_error(res, 504, job.provider_name + " 服务响应超时，请重试。");
  } else if (transfer.end != UpstreamEnd::finished) {
    answer_error(res, 502, "无法连接 " + job.provider_name + " 服务，请稍后再试。");
  } else if (transfer.status < 200 || transfer.status >= 300) {
    res.status = page_status_for(transfer.status);
    const nlohmann::json error = provider_error(static_cast<int>(transfer.status), body,
                                                job.provider_name, job.post.api_key);
    res.set_content(json_text({{"error", error}}), "application/json; charset=utf-8");
  } else if (!parse_strict_json(body)) {
    answer_error(res, 502, job.provider_name + " 服务返回了无法识别的回答。");
  } else {
    res.status = 200;
    res.set_content(std::move(body), "application/json; charset=utf-8");
  }
  return res;
}

// Collects the provider's whole answer on the driver, then replies.
void answer_whole(ProxyContext& context, const std::shared_ptr<ForwardJob>& job,
                  const Reply& reply) {
  struct Collected {
    std::string body;
    bool too_large = false;
  };
  auto collected = std::make_shared<Collected>();
  const std::size_t max_bytes = context.limits.max_answer_bytes;
  UpstreamCallbacks callbacks;
  callbacks.on_body = [collected, max_bytes](long, std::string_view, std::string_view bytes) {
    if (collected->body.size() + bytes.size() > max_bytes) {
      collected->too_large = true;
      return false;
    }
    collected->body.append(bytes);
    return true;
  };
  const AiEvents& events = context.gate.events();
  context.driver.start(
      job->post, callbacks, [job, collected, reply, &events](const UpstreamResult& transfer) {
        job->slot->release();
        Response res =
            whole_answer(*job, transfer, std::move(collected->body), collected->too_large);
        if (res.status != 200) events.failed(job->provider_key);
        reply(std::move(res));
      });
}

void handle_chat(ProxyContext& context, Request& req, const Reply& reply) {
  const SessionUser& user = AiGate::caller(req);
  const auto refuse = [&reply](int status, const std::string& text) {
    Response res;
    answer_error(res, status, text);
    reply(std::move(res));
  };
  if (req.media_type() != "application/json")
    return refuse(415, "请求格式错误：需要 application/json");
  ChatRequestParse parsed = parse_chat_request(req.body, context.limits);
  if (!parsed.request) return refuse(400, parsed.error);
  const ChatRequest& request = *parsed.request;

  const ProviderSettings& provider = provider_settings(context.settings, request.provider);
  const std::string name = provider_name(request.provider);
  if (!provider.configured() || provider.api_key.empty()) {
    const char* variable =
        request.provider == Provider::deepseek ? "QUORVEX_DEEPSEEK" : "QUORVEX_DASHSCOPE";
    return refuse(503, name + " 服务尚未配置（服务器需要 " + variable + "_BASE_URL 和 " + variable +
                           "_API_KEY）。");
  }

  AiGate::Entry entry = context.gate.enter(user, "proxy", [](int status, const std::string& text) {
    Response res;
    answer_error(res, status, text);
    return res;
  });
  if (entry.refusal) {
    entry.refusal->user_id = user.id;
    return reply(std::move(*entry.refusal));
  }

  auto job = std::make_shared<ForwardJob>();
  job->post.url = chat_completions_url(provider);
  job->post.api_key = provider.api_key;
  job->post.body = json_text(provider_body(request));
  job->post.connect_timeout = context.limits.connect_timeout;
  job->provider_name = name;
  job->provider_key = request.provider == Provider::deepseek ? "deepseek" : "dashscope";
  job->note = "user " + std::to_string(user.id) + ", " + effective_model(request);
  job->slot = std::move(entry.slot);
  job->user_id = user.id;
  job->authorization = req.header("Authorization");
  if (request.stream) {
    job->post.stall_timeout = context.limits.stream_stall_timeout;
    reply(stream_answer(context, std::move(job)));
  } else {
    job->post.total_timeout = context.limits.answer_timeout;
    answer_whole(context, job, reply);
  }
}

}  // namespace

void add_proxy_routes(Router& router, const Settings& settings, AiGate& gate,
                      UpstreamDriver& driver, const WorkPools& pools, const ProxyLimits& limits) {
  auto context = std::make_shared<ProxyContext>(
      ProxyContext{settings, gate, driver, limits, *pools.stream_checks});
  router.post(
      "/api/proxy",
      [context](Request& request, const Reply& reply) { handle_chat(*context, request, reply); },
      {.max_body = limits.max_body_bytes,
       .pool = pools.ai.get(),
       .admit = [&gate](Request& head) { return gate.admit_member(head); },
       .refusal =
           [max = limits.max_body_bytes](int status) {
             Response res;
             answer_error(res, status,
                          "请求体过大：最多 " + std::to_string(max / (1024 * 1024)) + " MiB");
             return res;
           }});
}

}  // namespace quorvex::server
