/*
 * Answers the telemetry API: the list of sources, the newest sample, the history in buckets and a
 * live event stream. Each route runs through telemetry_answer, which turns an exception into a
 * 503. The three routes that concern one source start with find_source, and its refusal, if there
 * is one, is the whole answer. The stream route sends the current state and sample first and then
 * lets the hub's events write to the open response.
 */
#include "telemetry/telemetry_routes.hpp"

#include <charconv>
#include <memory>

#include "http/json_response.hpp"
#include "http/response_stream.hpp"
#include "http/url_encoded.hpp"
#include "telemetry/iso_time.hpp"
#include "telemetry/telemetry_json.hpp"

namespace quorvex::server::telemetry {
namespace {

using json = nlohmann::json;

// What history answers when the caller names no range or bucket count: the
// last day in five-minute buckets.
constexpr std::int64_t kDefaultHistorySpanMs = 24 * 3600 * 1000;
constexpr int kDefaultHistoryPoints = 288;

// The last event of a stream cut short because the server stops.
constexpr const char* kStoppingEvent =
    "event: error\ndata: {\"error\":{\"message\":\"服务器正在重启，实时数据已中断，请稍后重试。\","
    "\"code\":\"server_stopping\"}}\n\n";

Response bad_request(const std::string& message) {
  Response res;
  send_json(res, 400, {{"error", message}});
  return res;
}

// The named source, or the 400 that says what is wrong with the name.
struct SourceLookup {
  // Exactly one of the two members is set, so callers test the refusal and may then use the
  // pointer.
  const SourceConfig* source = nullptr;
  std::optional<Response> refusal;
};

// A null service counts as having no sources, so a named source is then unknown. Callers rely on
// this: once there is no refusal, service is not null and they use it without a check.
SourceLookup find_source(TelemetryService* service, const UrlFields& query) {
  const std::string id = first_value(query, "source");
  if (id.empty())
    return {nullptr, bad_request("source is missing: name a source from /api/telemetry/sources")};
  const SourceConfig* source = service ? service->config().find(id) : nullptr;
  if (!source) return {nullptr, bad_request("unknown source \"" + id + "\"")};
  return {source, std::nullopt};
}

std::int64_t now_ms() { return unix_ms(Clock::now()); }

// Without a service this answers 200 with an empty list, not an error.
Response sources(TelemetryService* service) {
  json list = json::array();
  if (service) {
    // Taken once, so that all snapshots in the answer refer to the same moment.
    const Clock::time_point now = Clock::now();
    for (const SourceConfig& source : service->config().sources) {
      list.push_back(source_json(source, service->status(source.id).snapshot(now)));
    }
  }
  Response res;
  send_json(res, 200, {{"sources", std::move(list)}});
  return res;
}

Response latest(TelemetryService* service, const Request& request) {
  const UrlFields query = parse_url_encoded(request.query);
  SourceLookup lookup = find_source(service, query);
  if (lookup.refusal) return std::move(*lookup.refusal);
  const auto sample = service->store().latest(lookup.source->id);
  Response res;
  send_json(res, 200,
            {{"source", lookup.source->id},
             {"sample", sample ? sample_json(*sample, now_ms()) : json(nullptr)}});
  return res;
}

Response history(TelemetryService* service, const Request& request) {
  const UrlFields query = parse_url_encoded(request.query);
  SourceLookup lookup = find_source(service, query);
  if (lookup.refusal) return std::move(*lookup.refusal);

  // An absent parameter gives the fallback; an empty optional means that text was given but could
  // not be read as a time.
  const auto read_time = [&](const char* name,
                             std::int64_t fallback) -> std::optional<std::int64_t> {
    const std::string text = first_value(query, name);
    if (text.empty()) return fallback;
    return parse_iso_time_ms(text);
  };
  const std::int64_t now = now_ms();
  const auto to = read_time("to", now);
  if (!to)
    return bad_request("to is not a time: use ISO 8601 with a zone, as 2027-01-02T03:04:05Z");
  // The default start counts back from "to", not from now, so a caller who gives only "to" gets
  // the day that ends there.
  const auto from = read_time("from", *to - kDefaultHistorySpanMs);
  if (!from)
    return bad_request("from is not a time: use ISO 8601 with a zone, as 2027-01-02T03:04:05Z");
  if (*from > *to) return bad_request("from is after to");

  int points = kDefaultHistoryPoints;
  if (const std::string text = first_value(query, "points"); !text.empty()) {
    // The whole text must be used up, so "100x" is refused, as are 0 and numbers too large for an
    // int.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), points);
    if (error != std::errc() || end != text.data() + text.size() || points < 1 ||
        points > kMaxHistoryPoints) {
      return bad_request("points must be a whole number from 1 to " +
                         std::to_string(kMaxHistoryPoints));
    }
  }
  json buckets = json::array();
  // The store and bucket_width below must be given the same range and point count, or
  // bucket_seconds would not describe these buckets.
  for (const Bucket& bucket : service->store().history(lookup.source->id, *from, *to, points)) {
    buckets.push_back(bucket_json(bucket));
  }
  Response res;
  send_json(res, 200,
            {{"source", lookup.source->id},
             {"from", iso_time_ms(*from)},
             {"to", iso_time_ms(*to)},
             {"bucket_seconds", static_cast<double>(bucket_width(*from, *to, points)) / 1000.0},
             {"buckets", std::move(buckets)}});
  return res;
}

// Writes the server-sent events format, in which a blank line ends an event. The JSON has to be a
// single line, because a line break would end the data field. A line starting with a colon is a
// comment that browsers ignore, so a heartbeat only keeps the connection busy.
std::string event_text(const TelemetryEvent& event) {
  switch (event.kind) {
    case TelemetryEvent::Kind::sample:
      return "event: sample\ndata: " + event.json + "\n\n";
    case TelemetryEvent::Kind::state:
      return "event: state\ndata: " + event.json + "\n\n";
    case TelemetryEvent::Kind::heartbeat:
      return ": heartbeat\n\n";
  }
  return {};
}

Response stream(TelemetryService* service, const Request& request) {
  const UrlFields query = parse_url_encoded(request.query);
  SourceLookup lookup = find_source(service, query);
  if (lookup.refusal) return std::move(*lookup.refusal);
  Response res;
  res.headers.set("Cache-Control", "no-cache");
  // Asks nginx not to buffer the answer, which would hold events back from the page.
  res.headers.set("X-Accel-Buffering", "no");
  res.headers.set("Content-Type", "text/event-stream");
  res.stream = std::make_shared<ResponseStream>();
  const std::shared_ptr<ResponseStream> out = res.stream;

  // The page starts from the source's state and newest sample, then follows.
  const std::string id = lookup.source->id;
  // dump() without an indent gives one line, as the event format needs.
  out->write("event: state\ndata: " +
             state_json(id, service->status(id).snapshot(Clock::now())).dump() + "\n\n");
  if (const auto sample = service->store().latest(id)) {
    out->write("event: sample\ndata: " + sample_json(*sample, now_ms()).dump() + "\n\n");
  }
  TelemetryHub& hub = service->hub();
  const std::int64_t subscription =
      hub.subscribe(id, [out](const TelemetryEvent& event) { out->write(event_text(event)); });
  // Set after subscribing because it needs the subscription's id. It unsubscribes first, so that
  // later events no longer pick this listener, then writes the stopping event if the server is
  // going down, and finishes last, since nothing can follow the end. The hub is held by reference
  // and must outlive the stream.
  out->set_on_cancel([out, &hub, subscription] {
    hub.unsubscribe(subscription);
    if (out->stopping()) out->write(kStoppingEvent);
    out->finish(false);
  });
  return res;
}

// A failing database (busy for too long, say) is 503: the page may try again.
RouteHandler telemetry_answer(std::function<Response(const Request&)> handle) {
  return [handle = std::move(handle)](Request& request, const Reply& reply) {
    Response res;
    try {
      res = handle(request);
    } catch (const std::exception&) {
      // The assignment above did not happen if handle threw, so res is still a fresh response
      // here. For the stream route this covers only the setup, not events written later.
      send_json(res, 503, {{"error", "遥测数据暂时无法读取，请稍后重试。"}});
    }
    reply(std::move(res));
  };
}

}  // namespace

void add_telemetry_routes(Router& router, TelemetryService* service, const MemberCheck& admit,
                          const WorkPools& pools) {
  // Members only; on the general pool for the database and the session check.
  const RouteOptions options{.pool = pools.general.get(), .admit = admit};
  // The handlers keep the plain service pointer, so a service that is given must outlive the
  // router's use of them.
  router.get("/api/telemetry/sources",
             telemetry_answer([service](const Request&) { return sources(service); }), options);
  router.get("/api/telemetry/latest",
             telemetry_answer([service](const Request& r) { return latest(service, r); }), options);
  router.get("/api/telemetry/history",
             telemetry_answer([service](const Request& r) { return history(service, r); }),
             options);
  router.get("/api/telemetry/stream",
             telemetry_answer([service](const Request& r) { return stream(service, r); }), options);
}

}  // namespace quorvex::server::telemetry
