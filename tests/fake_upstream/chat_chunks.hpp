// The fake's chat answers, in the shapes DeepSeek and DashScope's compatible
// mode document for /chat/completions (streamed chunks and whole answers).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake_upstream {

enum class Flavor { deepseek, dashscope };

struct AnswerContext {
  Flavor flavor = Flavor::deepseek;
  std::string model;
  std::string id;  // "chatcmpl-…", the same for every chunk of one answer
  long created = 0;
};

// DeepSeek's shapes for "deepseek-*" models, DashScope's for everything else.
AnswerContext answer_context(std::string_view model);

// The answer text; it names the model, so two models never answer alike.
std::string answer_text(std::string_view model);

// A long Markdown report of at least `characters` characters (code points):
// numbered sections, each a heading, a paragraph with bold text and a list, so
// that a page renders it as many blocks.
std::string long_answer_text(std::string_view model, std::size_t characters);

// `text` cut into pieces of `code_points` characters each.
std::vector<std::string> text_pieces(std::string_view text, std::size_t code_points);

nlohmann::json role_chunk(const AnswerContext& context);  // first chunk: the role, no text
nlohmann::json text_chunk(const AnswerContext& context, std::string_view piece);
nlohmann::json finish_chunk(const AnswerContext& context);  // last chunk: finish_reason only
nlohmann::json whole_answer(const AnswerContext& context, std::string_view text);
nlohmann::json error_body(const AnswerContext& context, std::string_view message,
                          std::string_view code);

// One server-sent event: "data: <json>\n\n".
std::string sse_event(const nlohmann::json& payload);

}  // namespace fake_upstream
