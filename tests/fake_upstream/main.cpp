// fake-openai-upstream: a small OpenAI-compatible server for tests. It answers
// POST …/chat/completions (streamed or whole, DeepSeek or DashScope shapes) and
// POST …/audio/transcriptions, misbehaving per scenario (see scenario.hpp).
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "chat_chunks.hpp"
#include "request_record.hpp"
#include "scenario.hpp"
#include "stream_script.hpp"

namespace fake_upstream {
namespace {

using nlohmann::json;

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
    "\":\"-separated numbers (normal:80, slow-start:2000, slow:100:20, bench:500:5):\n  ";

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  Scenario fallback;
  std::size_t threads = 64;
};

class FakeUpstream {
 public:
  explicit FakeUpstream(Scenario fallback) : fallback_(std::move(fallback)) {}

  void install(httplib::Server& http) {
    http.Post(R"(.*/chat/completions)",
              [this](const httplib::Request& req, httplib::Response& res) { chat(req, res); });
    http.Post(
        R"(.*/audio/transcriptions)",
        [this](const httplib::Request& req, httplib::Response& res) { transcription(req, res); });
    http.Get("/__last_request", [this](const httplib::Request&, httplib::Response& res) {
      send_json(res, 200, record_.last_request());
    });
    http.Get("/__requests", [this](const httplib::Request&, httplib::Response& res) {
      send_json(res, 200, record_.recent_requests());
    });
    http.Get("/__stats", [this](const httplib::Request&, httplib::Response& res) {
      send_json(res, 200, record_.stats());
    });
    http.Post("/__scenario", [this](const httplib::Request& req, httplib::Response& res) {
      set_scenario(req, res);
    });
    http.Post("/__reset", [this](const httplib::Request&, httplib::Response& res) {
      record_.reset();
      const std::lock_guard lock(mutex_);
      chosen_.reset();
      send_json(res, 200, {{"ok", true}});
    });
  }

 private:
  static void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  }

  static void wait(long millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

  void set_scenario(const httplib::Request& req, httplib::Response& res) {
    const std::lock_guard lock(mutex_);
    if (req.body.empty()) {
      chosen_.reset();
      return send_json(res, 200, {{"scenario", nullptr}});
    }
    chosen_ = parse_scenario(req.body);
    if (!chosen_) return send_json(res, 400, {{"error", "unknown scenario: " + req.body}});
    send_json(res, 200, {{"scenario", req.body}});
  }

  // The marker in the last user message, the header, POST /__scenario, --scenario.
  Scenario scenario_for(const httplib::Request& req, const json& body) {
    if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
      for (auto it = body["messages"].rbegin(); it != body["messages"].rend(); ++it) {
        if (!it->is_object() || it->value("role", "") != "user") continue;
        std::string text;
        const json content = it->value("content", json());
        if (content.is_string()) text = content.get<std::string>();
        if (content.is_array()) {
          for (const json& part : content) {
            if (part.is_object() && part.value("type", "") == "text")
              text += part.value("text", "");
          }
        }
        if (const auto marker = scenario_marker(text)) {
          if (const auto scenario = parse_scenario(*marker)) return *scenario;
        }
        break;
      }
    }
    if (req.has_header("X-Fake-Scenario")) {
      if (const auto scenario = parse_scenario(req.get_header_value("X-Fake-Scenario")))
        return *scenario;
    }
    const std::lock_guard lock(mutex_);
    return chosen_ ? *chosen_ : fallback_;
  }

  static std::string bearer_of(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    return header.starts_with("Bearer ") ? header.substr(7) : header;
  }

  void answer_http_error(const httplib::Request& req, httplib::Response& res,
                         const AnswerContext& context, int status) {
    // Like real providers, an authentication error quotes the key it got.
    const std::string message = status == 401
                                    ? "Incorrect API key provided: " + bearer_of(req)
                                    : "模拟的上游错误（HTTP " + std::to_string(status) + "）";
    send_json(res, status, error_body(context, message, "fake_http_" + std::to_string(status)));
  }

  void chat(const httplib::Request& req, httplib::Response& res) {
    record_.remember(req);
    const json body = json::parse(req.body, nullptr, false);
    const std::string model =
        body.is_object() && body.contains("model") && body["model"].is_string()
            ? body["model"].get<std::string>()
            : "unknown-model";
    const AnswerContext context = answer_context(model);
    if (!body.is_object() || !body.contains("messages")) {
      return send_json(res, 400, error_body(context, "请求体需要 messages", "invalid_request"));
    }
    const Scenario scenario = scenario_for(req, body);
    if (scenario.kind == ScenarioKind::http_error) {
      return answer_http_error(req, res, context, static_cast<int>(scenario.arg(0, 500)));
    }
    if (scenario.kind == ScenarioKind::slow_start) wait(scenario.arg(0, 1500));

    if (!(body.contains("stream") && body["stream"] == true)) return whole(res, scenario, context);

    auto steps = std::make_shared<std::vector<StreamStep>>(stream_script(scenario, context));
    record_.stream_started();
    res.set_chunked_content_provider(
        "text/event-stream",  // any other text type gets compressed by cpp-httplib
        [this, steps](std::size_t, httplib::DataSink& sink) { return play(*steps, sink); });
  }

  void whole(httplib::Response& res, const Scenario& scenario, const AnswerContext& context) {
    const std::string answer = whole_answer(context, answer_text(context.model)).dump();
    if (scenario.kind != ScenarioKind::drop) return send_json(res, 200, json::parse(answer));
    // Half of the answer, then the connection is cut.
    res.set_content_provider(answer.size(), "application/json",
                             [answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;
                               sink.write(answer.data(), answer.size() / 2);
                               return true;
                             });
  }

  bool play(const std::vector<StreamStep>& steps, httplib::DataSink& sink) {
    for (const StreamStep& step : steps) {
      switch (step.kind) {
        case StreamStep::Kind::write: {
          std::string bytes = step.bytes;
          if (step.stamped_chunk) {
            json chunk = *step.stamped_chunk;
            chunk["fake_sent_ns"] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count();
            bytes = sse_event(chunk);
          }
          if (!sink.write(bytes.data(), bytes.size())) {
            record_.stream_aborted();
            return false;
          }
          break;
        }
        case StreamStep::Kind::pause: {
          const auto until =
              std::chrono::steady_clock::now() + std::chrono::milliseconds(step.millis);
          while (std::chrono::steady_clock::now() < until) {
            if (!sink.is_writable()) {
              record_.stream_aborted();
              return false;
            }
            wait(std::min<long>(step.millis, 10));
          }
          break;
        }
        case StreamStep::Kind::cut:
          record_.stream_completed();
          return false;  // no closing chunk: the connection simply ends
      }
    }
    record_.stream_completed();
    sink.done();
    return true;
  }

  void transcription(const httplib::Request& req, httplib::Response& res) {
    record_.remember(req);
    const AnswerContext context = answer_context("whisper");
    const Scenario scenario = scenario_for(req, nullptr);
    if (scenario.kind == ScenarioKind::http_error) {
      return answer_http_error(req, res, context, static_cast<int>(scenario.arg(0, 500)));
    }
    if (scenario.kind == ScenarioKind::slow_start) wait(scenario.arg(0, 1500));
    if (!req.has_file("file") || req.get_file_value("file").content.empty() ||
        !req.has_file("model")) {
      return send_json(res, 400,
                       error_body(context, "需要 multipart 字段 file 和 model", "invalid_request"));
    }
    send_json(res, 200, {{"text", "模拟语音识别结果：请分析三号变压器的温度。"}});
  }

  RequestRecord record_;
  std::mutex mutex_;
  std::optional<Scenario> chosen_;
  Scenario fallback_;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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

int main(int argc, char** argv) {
  using namespace fake_upstream;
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

  httplib::Server http;
  const std::size_t threads = options.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_tcp_nodelay(true);
  FakeUpstream fake(options.fallback);
  fake.install(http);

  int listening_socket = -1;
  http.set_socket_options([&listening_socket](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening_socket = sock;
  });
  const int port = options.port == 0
                       ? http.bind_to_any_port(options.host)
                       : (http.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "fake-openai-upstream: cannot listen on " << options.host << ":" << options.port
              << "\n";
    return 1;
  }
  // httplib's accept queue holds 5: a burst of streams would wait for SYN retries.
  if (listening_socket >= 0) ::listen(listening_socket, SOMAXCONN);
  std::cout << "http://" << options.host << ":" << port << std::endl;
  return http.listen_after_bind() ? 0 : 1;
}
