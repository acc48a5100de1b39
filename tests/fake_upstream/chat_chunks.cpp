/*
 * Builds the bodies of fake chat answers as plain functions over an AnswerContext, which fixes
 * flavor, model, id and creation time once so that all parts of one answer agree. The three
 * streamed builders share chunk() for the envelope and differ in the delta and finish reason they
 * pass; whole_answer and error_body build their own. The flavor decides which extra keys appear.
 * text_pieces cuts a text for text_chunk, and sse_event frames a finished payload for the wire.
 * The one piece of shared state is the answer counter.
 */
#include "chat_chunks.hpp"

#include <atomic>
#include <chrono>

namespace fake_upstream {

using nlohmann::json;

namespace {

// Atomic because requests may be answered on several threads; the id takes the pre-incremented
// value, so the first answer ends in 1.
std::atomic<long> answer_counter{0};

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes of UTF-8 look like 10xxxxxx and are skipped: "节" is E8 8A 82 and counts as
  // 1.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

json choice(json delta, json finish_reason) {
  return {{"index", 0},
          {"delta", std::move(delta)},
          {"logprobs", nullptr},
          {"finish_reason", std::move(finish_reason)}};
}

json chunk(const AnswerContext& context, json choices) {
  json body = {{"id", context.id},
               {"object", "chat.completion.chunk"},
               {"created", context.created},
               {"model", context.model},
               {"choices", std::move(choices)}};
  // The key set differs, not just the values: a DeepSeek chunk has no usage key here, while a
  // DashScope chunk carries it as null.
  if (context.flavor == Flavor::deepseek) {
    body["system_fingerprint"] = "fp_fake_upstream";
  } else {
    body["system_fingerprint"] = nullptr;
    body["usage"] = nullptr;
  }
  return body;
}

json usage(std::string_view text) {
  // Counts bytes, not characters, one token per three; the 1 keeps an empty text above zero,
  // giving 1 completion token and a total of 13.
  const auto tokens = static_cast<long>(text.size() / 3 + 1);
  return {{"prompt_tokens", 12}, {"completion_tokens", tokens}, {"total_tokens", 12 + tokens}};
}

}  // namespace

AnswerContext answer_context(std::string_view model) {
  AnswerContext context;
  context.flavor = model.starts_with("deepseek") ? Flavor::deepseek : Flavor::dashscope;
  context.model = model;
  context.id = "chatcmpl-fake-" + std::to_string(++answer_counter);
  context.created = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  return context;
}

std::string answer_text(std::string_view model) {
  const std::string name(model);
  if (model.starts_with("deepseek")) {
    return "【" + name + "】DeepSeek 模拟回答：变压器油温过高时，应先检查负载与冷却系统。";
  }
  return "【" + name + "】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。";
}

std::string long_answer_text(std::string_view model, std::size_t characters) {
  std::string text = "# 【" + std::string(model) + "】长篇运维报告\n\n";
  std::size_t count = code_points(text);
  // Adds whole sections until the count is reached, so the text usually overshoots; the title
  // counts too, and a small `characters` returns the title alone.
  for (int section = 1; count < characters; ++section) {
    const std::string n = std::to_string(section);
    const std::string part = "## 第 " + n + " 节 巡检要点\n\n第 " + n +
                             " 节说明：**功率因数**偏低时，应检查无功补偿装置的投切记录，" +
                             "并核对电容器组的运行温度与谐波畸变率。\n\n- 检查项 " + n +
                             ".1：三相电压不平衡度\n- 检查项 " + n + ".2：变压器油温与负载率\n\n";
    text += part;
    count += code_points(part);
  }
  return text;
}

std::vector<std::string> text_pieces(std::string_view text, std::size_t code_points) {
  std::vector<std::string> pieces;
  std::string piece;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool starts_character = (byte & 0xC0) != 0x80;
    // Cuts just before the lead byte of the next character, so valid UTF-8 is not split inside
    // one: "ab节c" with 2 gives "ab" and "节c". A split character would make the dump() in sse_event
    // throw.
    if (starts_character && count == code_points) {
      pieces.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      piece.clear();
      count = 0;
    }
    if (starts_character) ++count;
    piece.push_back(text[i]);
  }
  // The last piece may be shorter than the rest; an empty text yields no pieces.
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

json role_chunk(const AnswerContext& context) {
  // DeepSeek sends an empty text with the role; DashScope's role-only delta
  // is modelled without any content key.
  json delta = {{"role", "assistant"}};
  if (context.flavor == Flavor::deepseek) delta["content"] = "";
  return chunk(context, json::array({choice(std::move(delta), nullptr)}));
}

json text_chunk(const AnswerContext& context, std::string_view piece) {
  return chunk(context, json::array({choice({{"content", piece}}, nullptr)}));
}

json finish_chunk(const AnswerContext& context) {
  json body = chunk(context, json::array({choice({{"content", ""}}, "stop")}));
  // The finish chunk does not know the streamed text, so its usage is the same for each answer:
  // 12, 1 and 13.
  if (context.flavor == Flavor::deepseek) body["usage"] = usage("");
  return body;
}

json whole_answer(const AnswerContext& context, std::string_view text) {
  json body = {{"id", context.id},
               {"object", "chat.completion"},
               {"created", context.created},
               {"model", context.model},
               {"choices", json::array({{{"index", 0},
                                         {"message", {{"role", "assistant"}, {"content", text}}},
                                         {"logprobs", nullptr},
                                         {"finish_reason", "stop"}}})},
               {"usage", usage(text)}};
  if (context.flavor == Flavor::deepseek) body["system_fingerprint"] = "fp_fake_upstream";
  return body;
}

json error_body(const AnswerContext& context, std::string_view message, std::string_view code) {
  json body = {{"error",
                {{"message", message},
                 {"type", "invalid_request_error"},
                 {"param", nullptr},
                 {"code", code}}}};
  if (context.flavor == Flavor::dashscope) {
    body["id"] = context.id;
    body["request_id"] = "fake-request-" + context.id;
  }
  return body;
}

// dump() escapes newlines inside strings, so the payload stays on one data line and the blank line
// ends the event.
std::string sse_event(const json& payload) { return "data: " + payload.dump() + "\n\n"; }

}  // namespace fake_upstream
