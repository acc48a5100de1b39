/*
 * Turns the three form endpoints' requests into trimmed field values plus an optional file, and
 * hands them to the submitter. Two forms arrive as multipart and one as JSON, each with its own
 * parser, and both parsers refuse fields the form doesn't define. A BadRequest from parsing or
 * submitting becomes the same {success, message} answer as a normal result. The handlers run on
 * the general blocking pool.
 */
#include "forms/form_routes.hpp"

#include <set>

#include "core/text.hpp"
#include "http/client_address.hpp"
#include "http/json_request.hpp"
#include "http/json_response.hpp"
#include "http/multipart.hpp"

namespace quorvex::server {
namespace {

constexpr std::size_t kMaxJsonFormBody = 64 * 1024;

Response answer_of(const FormAnswer& answer) {
  Response response;
  send_json(response, answer.status, {{"success", answer.success}, {"message", answer.message}});
  return response;
}

// A value of only spaces is left out, so later checks see it just like a field that was never
// sent.
void keep_value(FormValues& values, const std::string& name, const std::string& text) {
  std::string value = trim(text);
  if (!value.empty()) values[name] = std::move(value);
}

struct ParsedForm {
  FormValues values;
  std::optional<UploadedFile> file;
};

ParsedForm parse_form_data(const Request& request, const FormDefinition& form) {
  require_media_type(request, "multipart/form-data");
  const std::optional<std::vector<FormPart>> parts = parse_multipart(request);
  if (!parts) throw BadRequest("请求格式错误：表单无法读取");
  ParsedForm parsed;
  std::set<std::string> seen;
  for (const FormPart& part : *parts) {
    const std::string& name = part.name;
    // Covers the file field too: a second file is refused rather than replacing the first.
    if (!seen.insert(name).second) throw BadRequest("请求包含重复字段：" + name.substr(0, 40));
    // The empty check matters for a form without a file: otherwise a part with an empty name would
    // equal file_field and pass as its upload.
    if (!form.file_field.empty() && name == form.file_field) {
      // A file input left empty still sends a part, with no name and no bytes.
      if (!part.filename.empty() || !part.content.empty()) {
        parsed.file = UploadedFile{part.filename, part.content};
      }
      continue;
    }
    if (!find_field(form, name)) throw BadRequest("请求包含未知字段：" + name.substr(0, 40));
    if (!part.filename.empty()) throw BadRequest("字段 " + name + " 不能是文件");
    keep_value(parsed.values, name, part.content);
  }
  return parsed;
}

// Numbers become text, 12 as "12", so both parsers yield the same kind of values; booleans, arrays
// and objects are refused. An unknown name is refused even when its value is null, because the
// name is checked first.
ParsedForm parse_json_form(const Request& request, const FormDefinition& form) {
  const nlohmann::json body = parse_json_object(request);
  ParsedForm parsed;
  for (const auto& [name, value] : body.items()) {
    if (!find_field(form, name)) throw BadRequest("请求包含未知字段：" + name.substr(0, 40));
    if (value.is_null()) continue;
    if (value.is_string()) {
      keep_value(parsed.values, name, value.get<std::string>());
    } else if (value.is_number_integer() || value.is_number_float()) {
      keep_value(parsed.values, name, value.dump());
    } else {
      throw BadRequest("字段 " + name + " 必须是文本或数字");
    }
  }
  return parsed;
}

// Answers one form's submissions, parsed by `parse`.
template <typename Parse>
RouteHandler form_answer(FormSubmitter& submitter, const FormDefinition& form,
                         bool trust_forwarded_for, Parse parse) {
  // The submitter and the form are captured by reference and must outlive the router's handlers;
  // `parse` is copied.
  return answer_with([&submitter, &form, trust_forwarded_for, parse](const Request& request) {
    // Only BadRequest is turned into an answer here; other exceptions pass on to the answer_with
    // wrapper.
    try {
      const ParsedForm parsed = parse(request, form);
      return answer_of(submitter.submit(form, parsed.values, parsed.file,
                                        client_address(request, trust_forwarded_for)));
    } catch (const BadRequest& bad) {
      return answer_of({bad.status(), false, bad.what()});
    }
  });
}

}  // namespace

// The file may be 10 MiB; the fields and the multipart framing need a little more.
const std::size_t kMaxFormBody = 10 * 1024 * 1024 + 256 * 1024;

void add_form_routes(Router& router, FormSubmitter& submitter, const Settings& settings,
                     const WorkPools& pools) {
  const bool trust = settings.trust_forwarded_for;
  // The routes keep this pool's address, so the pool must exist and outlast them.
  BlockingPool& pool = *pools.general;
  router.post("/api/applicant/submit",
              form_answer(submitter, applicant_form(), trust, parse_form_data),
              {.max_body = kMaxFormBody, .pool = &pool});
  router.post("/api/university/submit",
              form_answer(submitter, university_form(), trust, parse_form_data),
              {.max_body = kMaxFormBody, .pool = &pool});
  // This form takes no file, so its body is capped at 64 KiB instead of the upload size.
  router.post("/api/open-day/submit",
              form_answer(submitter, open_day_form(), trust, parse_json_form),
              {.max_body = kMaxJsonFormBody, .pool = &pool});
}

}  // namespace quorvex::server
