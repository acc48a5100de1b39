#include "forms/form_routes.hpp"

#include <set>

#include "core/text.hpp"
#include "http/client_address.hpp"
#include "http/json_request.hpp"
#include "http/json_response.hpp"

namespace quorvex::server {
namespace {

constexpr std::size_t kMaxJsonFormBody = 64 * 1024;

void send_answer(httplib::Response& response, const FormAnswer& answer) {
  send_json(response, answer.status, {{"success", answer.success}, {"message", answer.message}});
}

void keep_value(FormValues& values, const std::string& name, const std::string& text) {
  std::string value = trim(text);
  if (!value.empty()) values[name] = std::move(value);
}

struct ParsedForm {
  FormValues values;
  std::optional<UploadedFile> file;
};

ParsedForm parse_multipart(const httplib::Request& request, const FormDefinition& form) {
  if (!request.is_multipart_form_data()) throw BadRequest("请求格式错误：需要 multipart/form-data");
  ParsedForm parsed;
  std::set<std::string> seen;
  for (const auto& [name, part] : request.files) {
    if (!seen.insert(name).second) throw BadRequest("请求包含重复字段：" + name.substr(0, 40));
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

ParsedForm parse_json_form(const httplib::Request& request, const FormDefinition& form) {
  const nlohmann::json body = parse_json_object(request, kMaxJsonFormBody);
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

template <typename Parse>
httplib::Server::Handler form_route(FormSubmitter& submitter, const FormDefinition& form,
                                    std::size_t max_body, bool trust_forwarded_for, Parse parse) {
  return [&submitter, &form, max_body, trust_forwarded_for, parse](const httplib::Request& request,
                                                                   httplib::Response& response) {
    try {
      require_body_within(request, max_body);
      const ParsedForm parsed = parse(request, form);
      send_answer(response, submitter.submit(form, parsed.values, parsed.file,
                                             client_address(request, trust_forwarded_for)));
    } catch (const BadRequest& bad) {
      send_answer(response, {bad.status(), false, bad.what()});
    }
  };
}

}  // namespace

// The file may be 10 MiB; the fields and the multipart framing need a little more.
const std::size_t kMaxFormBody = 10 * 1024 * 1024 + 256 * 1024;

void register_form_routes(httplib::Server& http, FormSubmitter& submitter,
                          const Settings& settings) {
  const bool trust = settings.trust_forwarded_for;
  http.Post("/api/applicant/submit",
            form_route(submitter, applicant_form(), kMaxFormBody, trust, parse_multipart));
  http.Post("/api/university/submit",
            form_route(submitter, university_form(), kMaxFormBody, trust, parse_multipart));
  http.Post("/api/open-day/submit",
            form_route(submitter, open_day_form(), kMaxJsonFormBody, trust, parse_json_form));
}

}  // namespace quorvex::server
