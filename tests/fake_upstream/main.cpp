// fake-openai-upstream: a small OpenAI-compatible server for tests. It answers
// POST …/chat/completions (streamed or whole, DeepSeek or DashScope shapes) and
// POST …/audio/transcriptions, misbehaving per scenario (see scenario.hpp).
// It runs on the product server's own HTTP core, so paced streams cost a
// timer entry each rather than a thread: it holds as many open streams as
// the benchmarks ask of the proxy.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "chat_chunks.hpp"
#include "http/http_server.hpp"
#include "http/multipart.hpp"
#include "http/response_stream.hpp"
#include "request_record.hpp"
#include "scenario.hpp"
#include "step_timer.hpp"
#include "stream_script.hpp"

namespace fake_upstream {
namespace {

using nlohmann::json;
using quorvex::server::Reply;
using quorvex::server::Request;
using quorvex::server::Response;
using quorvex::server::ResponseStream;
using quorvex::server::Route;
using quorvex::server::Router;

// Ends in a newline and two spaces because parse_options prints scenario_names() straight after
// it.
constexpr const char* kUsage =
    "usage: fake-openai-upstream [--listen HOST:PORT] [--scenario NAME] [--threads N]\n"
    "\n"
    "An OpenAI-compatible test server. Prints its base URL (http://HOST:PORT) on\n"
    "stdout once it listens; port 0 (the default, on 127.0.0.1) picks a free port.\n"
    "\n"
    "  POST <any prefix>/chat/completions      chat answers, streamed when \"stream\" is true\n"
    "  POST <any prefix>/audio/transcriptions  multipart \"file\" and \"model\" → {\"text\"}\n"
    "  GET  /__last_request                    the last request: path, headers, body or parts\n"
    "  GET  /__requests                        the recent requests (up to 64), oldest first\n"
    "  GET  /__stats                           requests and streams started/completed/aborted\n"
    "  POST /__scenario                        body: the scenario for later requests (empty: "
    "none)\n"
    "  POST /__reset                           forget requests, counters and the scenario\n"
    "\n"
    "Scenario of a request: \"[[scenario:NAME]]\" in the last user message, else the header\n"
    "X-Fake-Scenario, else POST /__scenario, else --scenario, else normal. Names take\n"
    "\":\"-separated numbers (normal:80, slow-start:2000, slow:100:20, bench:500:5,\n"
    "long:30000:8:1); a whole (not streamed) long answer is the text it streams:\n  ";

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  Scenario fallback;
  std::size_t threads = 64;
};

// A streamed answer being played: the steps and where it stands.
struct Playback {
  std::vector<StreamStep> steps;
  // Moved past a step before that step is carried out, so a play() call coming back from a pause
  // goes on with the following one.
  std::size_t next = 0;
  // The same object that the Response holds: play() writes to it while the server sends from it.
  std::shared_ptr<ResponseStream> stream;
  // Set by whichever comes first, play() or the cancel callback; the atomic exchange lets just one
  // of them count the stream.
  std::atomic<bool> ended{false};
};

// Answers the fake's requests and keeps what they share: the request record, the scenario chosen
// at run time and the timer. A chat request is recorded, given a scenario, perhaps delayed, and
// then answered whole or played step by step. No handler sleeps; pauses go through the timer,
// whose callbacks own copies of what they need. Handlers and callbacks capture `this`, so the
// object must stay alive while any of them can still run.
class FakeUpstream {
 public:
  explicit FakeUpstream(Scenario fallback) : fallback_(std::move(fallback)) {}

  Router routes() {
    Router router;
    const auto add = [&router](const char* method, const char* path, bool prefix, auto handler) {
      Route route;
      route.method = method;
      route.path = path;
      route.prefix = prefix;
      // 64 MiB on each route, which leaves room for audio uploads.
      route.max_body = 64 * 1024 * 1024;
      route.handle = handler;
      router.add(std::move(route));
    };
    add("GET", "/__last_request", false,
        [this](Request&, const Reply& reply) { reply(json_answer(200, record_.last_request())); });
    add("GET", "/__requests", false, [this](Request&, const Reply& reply) {
      reply(json_answer(200, record_.recent_requests()));
    });
    add("GET", "/__stats", false,
        [this](Request&, const Reply& reply) { reply(json_answer(200, record_.stats())); });
    add("POST", "/__scenario", false,
        [this](Request& req, const Reply& reply) { reply(set_scenario(req)); });
    add("POST", "/__reset", false, [this](Request&, const Reply& reply) {
      record_.reset();
      const std::lock_guard lock(mutex_);
      // With no choice left, requests without a marker or header of their own use the --scenario
      // value again.
      chosen_.reset();
      reply(json_answer(200, {{"ok", true}}));
    });
    // The end of the path decides, so "/v1/chat/completions" and a longer prefix reach the same
    // handler. Other paths get a 404 and are not recorded, since just chat() and transcription()
    // call remember().
    add("POST", "/", true, [this](Request& req, const Reply& reply) {
      if (req.path.ends_with("/chat/completions")) return chat(req, reply);
      if (req.path.ends_with("/audio/transcriptions")) return transcription(req, reply);
      reply(json_answer(404, {{"error", {{"message", "no such path"}}}}));
    });
    return router;
  }

 private:
  static Response json_answer(int status, const json& body) {
    Response res;
    res.status = status;
    // `replace` turns invalid UTF-8 into U+FFFD where a plain dump() would throw; bodies echoed
    // from requests can hold arbitrary bytes.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    return res;
  }

  Response set_scenario(const Request& req) {
    const std::lock_guard lock(mutex_);
    if (req.body.empty()) {
      chosen_.reset();
      return json_answer(200, {{"scenario", nullptr}});
    }
    // Stored before it is checked, so an unknown name also clears the earlier choice, and later
    // requests use the fallback.
    chosen_ = parse_scenario(req.body);
    if (!chosen_) return json_answer(400, {{"error", "unknown scenario: " + req.body}});
    return json_answer(200, {{"scenario", req.body}});
  }

  // The marker in the last user message, the header, POST /__scenario, --scenario.
  Scenario scenario_for(const Request& req, const json& body) {
    // transcription() passes null here and so goes straight on to the header.
    if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
      // Walks backwards to the newest user message and stops there; a marker in an older message
      // has no effect.
      for (auto it = body["messages"].rbegin(); it != body["messages"].rend(); ++it) {
        if (!it->is_object() || it->value("role", "") != "user") continue;
        std::string text;
        const json content = it->value("content", json());
        if (content.is_string()) text = content.get<std::string>();
        // Content may also be a list of parts; the text parts are joined without a separator and
        // searched as one string.
        if (content.is_array()) {
          for (const json& part : content) {
            if (part.is_object() && part.value("type", "") == "text")
              text += part.value("text", "");
          }
        }
        // A marker with an unknown name is not an error: the search goes on with the header, then
        // the stored choice.
        if (const auto marker = scenario_marker(text)) {
          if (const auto scenario = parse_scenario(*marker)) return *scenario;
        }
        break;
      }
    }
    if (req.headers.has("X-Fake-Scenario")) {
      if (const auto scenario = parse_scenario(req.header("X-Fake-Scenario"))) return *scenario;
    }
    // Locked because POST /__scenario and /__reset may change chosen_ while another request reads
    // it.
    const std::lock_guard lock(mutex_);
    return chosen_ ? *chosen_ : fallback_;
  }

  static std::string bearer_of(const Request& req) {
    const std::string header = req.header("Authorization");
    // Drops the 7 characters of "Bearer "; a header without that prefix is returned whole.
    return header.starts_with("Bearer ") ? header.substr(7) : header;
  }

  static Response http_error(const Request& req, const AnswerContext& context, int status) {
    // Like real providers, an authentication error quotes the key it got.
    const std::string message = status == 401
                                    ? "Incorrect API key provided: " + bearer_of(req)
                                    : "模拟的上游错误（HTTP " + std::to_string(status) + "）";
    // The status is part of the code, so 429 gives "fake_http_429".
    return json_answer(status, error_body(context, message, "fake_http_" + std::to_string(status)));
  }

  // Runs `then` now, or after the scenario's slow start.
  void after_start(const Scenario& scenario, std::function<void()> then) {
    if (scenario.kind != ScenarioKind::slow_start) return then();
    // The first scenario argument is the delay in milliseconds, so slow-start:2000 waits two
    // seconds and a bare slow-start 1500 ms. This returns at once and `then` runs later from the
    // timer, so it must own everything it uses.
    timer_.after(std::chrono::milliseconds(scenario.arg(0, 1500)), std::move(then));
  }

  void chat(Request& req, const Reply& reply) {
    // Recorded before parsing, so malformed requests show up in the record too.
    record_.remember(req);
    // With exceptions off, bad JSON gives a discarded value for which is_object() is false, and
    // the request ends in the 400 below.
    const json body = json::parse(req.body, nullptr, false);
    const std::string model =
        body.is_object() && body.contains("model") && body["model"].is_string()
            ? body["model"].get<std::string>()
            : "unknown-model";
    // Made before the body is checked because error bodies need the flavor and id as well; a
    // rejected request therefore uses up an id.
    const AnswerContext context = answer_context(model);
    if (!body.is_object() || !body.contains("messages")) {
      return reply(json_answer(400, error_body(context, "请求体需要 messages", "invalid_request")));
    }
    const Scenario scenario = scenario_for(req, body);
    if (scenario.kind == ScenarioKind::http_error) {
      return reply(http_error(req, context, static_cast<int>(scenario.arg(0, 500))));
    }
    // The JSON value true is required; a string such as "true" gets a whole answer.
    const bool stream = body.contains("stream") && body["stream"] == true;
    // Captures copies and leaves out `req`, a reference that may no longer be valid when a slow
    // start fires.
    after_start(scenario, [this, reply, scenario, context, stream] {
      if (!stream) return reply(whole(scenario, context));
      auto playback = std::make_shared<Playback>();
      playback->steps = stream_script(scenario, context);
      playback->stream = std::make_shared<ResponseStream>();
      // Counted before the cancel callback is installed, so an abort cannot be counted ahead of
      // its start.
      record_.stream_started();
      // A reader that goes away during a pause is counted at once.
      playback->stream->set_on_cancel([this, playback] { end_playback(*playback, false); });
      Response res;
      res.headers.set("Content-Type", "text/event-stream");
      res.stream = playback->stream;
      // The response is handed over before the first step, because play() may return at a pause
      // with the rest still to come from the timer.
      reply(std::move(res));
      play(playback);
    });
  }

  static Response whole(const Scenario& scenario, const AnswerContext& context) {
    // The same default length of 30,000 characters applies when the scenario names none; the text
    // depends on the model and length alone.
    const std::string text =
        scenario.kind == ScenarioKind::long_answer
            ? long_answer_text(context.model, static_cast<std::size_t>(scenario.arg(0, 30'000)))
            : answer_text(context.model);
    const std::string answer = whole_answer(context, text).dump();
    if (scenario.kind != ScenarioKind::drop) return json_answer(200, json::parse(answer));
    // Half of the answer, then the connection is cut.
    Response res;
    res.headers.set("Content-Type", "application/json");
    // Filled and finished before the caller replies with it. It does not go through a Playback, so
    // the stream counters leave it out.
    res.stream = std::make_shared<ResponseStream>();
    // Half by bytes, so the client is left with JSON that does not parse.
    res.stream->write(answer.substr(0, answer.size() / 2));
    res.stream->finish(false);
    return res;
  }

  // Counts the stream once, however it ends.
  void end_playback(Playback& playback, bool played_out) {
    // exchange() returns the old value: the first caller sees false and counts, a later one sees
    // true and leaves. A cancel that arrives after a normal end thus changes nothing.
    if (playback.ended.exchange(true)) return;
    if (played_out) {
      record_.stream_completed();
    } else {
      record_.stream_aborted();
    }
  }

  // Carries out steps until the next pause, then comes back on the timer.
  void play(const std::shared_ptr<Playback>& playback) {
    ResponseStream& stream = *playback->stream;
    while (playback->next < playback->steps.size()) {
      const StreamStep& step = playback->steps[playback->next++];
      // Checked before each step, since the reader may have left during the pause that just ended.
      if (stream.cancelled()) return end_playback(*playback, false);
      switch (step.kind) {
        case StreamStep::Kind::write: {
          std::string bytes = step.bytes;
          // The stamp is taken when the step is played, not when the script was built, and goes
          // into a copy so the script stays as it was. Steady-clock readings can be compared with
          // a reader's own only on the same machine.
          if (step.stamped_chunk) {
            json chunk = *step.stamped_chunk;
            chunk["fake_sent_ns"] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count();
            bytes = sse_event(chunk);
          }
          // A refused write is taken to mean that the reader is gone and counts as an abort.
          if (!stream.write(std::move(bytes))) return end_playback(*playback, false);
          break;
        }
        case StreamStep::Kind::pause:
          // The callback's shared_ptr keeps the playback alive through the pause. The return
          // matters: going on would play the next steps at once and again from the timer.
          timer_.after(std::chrono::milliseconds(step.millis),
                       [this, playback] { play(playback); });
          return;
        case StreamStep::Kind::cut:
          // A scripted cut counts as completed, because the script ran as planned. Counting comes
          // before finish(), so a client that sees the end and then asks for /__stats finds it
          // included.
          end_playback(*playback, true);
          stream.finish(false);  // no closing chunk: the connection simply ends
          return;
      }
    }
    // Same order as for a cut: count first, then let the client see the end.
    end_playback(*playback, true);
    stream.finish(true);
  }

  void transcription(Request& req, const Reply& reply) {
    record_.remember(req);
    // "whisper" does not start with "deepseek", so errors here take the DashScope shape, whatever
    // model the form names.
    const AnswerContext context = answer_context("whisper");
    // No chat messages exist here, so the scenario comes from the header, the stored choice or
    // --scenario.
    const Scenario scenario = scenario_for(req, nullptr);
    if (scenario.kind == ScenarioKind::http_error) {
      return reply(http_error(req, context, static_cast<int>(scenario.arg(0, 500))));
    }
    const auto parts = quorvex::server::parse_multipart(req);
    bool has_file = false, has_model = false;
    // A body that is not valid multipart becomes an empty list, leaves both flags false and gets
    // the same 400 as missing fields.
    for (const auto& part : parts.value_or(std::vector<quorvex::server::FormPart>{})) {
      // An empty file counts as missing, while for the model the presence of the part is enough.
      has_file = has_file || (part.name == "file" && !part.content.empty());
      has_model = has_model || part.name == "model";
    }
    // The 400 for missing fields is sent from inside the callback, so a slow start delays it as
    // well.
    after_start(scenario, [reply, context, has_file, has_model] {
      if (!has_file || !has_model) {
        return reply(json_answer(
            400, error_body(context, "需要 multipart 字段 file 和 model", "invalid_request")));
      }
      reply(json_answer(200, {{"text", "模拟语音识别结果：请分析三号变压器的温度。"}}));
    });
  }

  RequestRecord record_;
  // Guards chosen_, which handlers read and write; fallback_ is not changed after construction and
  // is read without needing it.
  std::mutex mutex_;
  // Empty means no choice made through POST /__scenario, in which case fallback_ applies.
  std::optional<Scenario> chosen_;
  Scenario fallback_;
  // Keep this last: members are destroyed in reverse order, so the timer goes before record_,
  // which its callbacks reach through `this`.
  StepTimer timer_;
};

// Returns false for an unknown option, a missing value or an unknown scenario. A port or thread
// count that is not a number makes stoi or stoul throw, which main catches and reports the same
// way.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value fails its `has_value` test and falls through to the
    // final else.
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << scenario_names() << "\n";
      std::exit(0);
    } else if (arg == "--listen" && has_value) {
      const std::string value = argv[++i];
      const std::size_t colon = value.rfind(':');
      if (colon == std::string::npos) return false;
      options.host = value.substr(0, colon);
      options.port = std::stoi(value.substr(colon + 1));
    } else if (arg == "--scenario" && has_value) {
      const auto scenario = parse_scenario(argv[++i]);
      if (!scenario) return false;
      options.fallback = *scenario;
    } else if (arg == "--threads" && has_value) {
      options.threads = static_cast<std::size_t>(std::stoul(argv[++i]));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace fake_upstream

// Exits with 2 for bad arguments, 1 when listening fails and 0 after a stop. The order matters:
// signals are blocked first, then the server listens, gets its routes and announces its URL, and
// the stopper starts before run() takes over this thread.
int main(int argc, char** argv) {
  using namespace fake_upstream;
  // SIGTERM and SIGINT are taken by the stopper thread; a reader that goes
  // away mid-answer must not end the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before any thread starts, because new threads inherit the mask. A thread with
  // SIGTERM unblocked could take it with the default action and end the process without
  // http.stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Options options;
  bool valid = false;
  try {
    valid = parse_options(argc, argv, options);
  } catch (const std::exception&) {
    valid = false;
  }
  if (!valid) {
    std::cerr << "fake-openai-upstream: bad arguments (see --help)\n";
    return 2;
  }

  quorvex::server::TransportOptions transport;
  // The proxy under test opens every stream from one address.
  transport.limits.max_connections_per_address = std::numeric_limits<std::size_t>::max();
  // At most 4 I/O threads: the default of 64 gives 4, and --threads 2 gives 2.
  transport.io_threads = std::min<std::size_t>(options.threads, 4);
  quorvex::server::HttpServer http(transport);
  FakeUpstream fake(options.fallback);
  int port = 0;
  try {
    // Returns the port in use, which differs from the requested one when that is 0.
    port = http.listen(options.host, options.port);
  } catch (const std::exception& error) {
    std::cerr << "fake-openai-upstream: " << error.what() << "\n";
    return 1;
  }
  http.set_routes(0, fake.routes());
  // Printed once listening has succeeded, so a parent that reads the URL can connect. endl
  // flushes; a piped stdout would otherwise hold the line back in its buffer.
  std::cout << "http://" << options.host << ":" << port << std::endl;
  // Joined before `http` goes: a detached waiter could still be stopping a
  // server that main has already destroyed.
  std::thread stopper([&http] {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    // Takes a pending signal synchronously, which relies on both being blocked in this thread too.
    sigwait(&signals, &received);
    http.stop();
  });
  http.run();
  // Sent before join(), while the handle is still valid. The signal is blocked in that thread, so
  // it ends the sigwait or stays pending and does not kill the process; without it, join() could
  // wait forever.
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes it when no signal came
  stopper.join();
  return 0;
}
