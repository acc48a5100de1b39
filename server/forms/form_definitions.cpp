/*
 * Describes the three website forms as data and checks submitted values against those
 * descriptions. Each form is a static object built once, and its list of field rules drives both
 * the lookup of a field by name and the validation. form_problem goes over the rules in several
 * passes and returns the first message that applies, so the order of the passes decides what the
 * visitor sees. The helpers above the forms each test one kind of value.
 */
#include "forms/form_definitions.hpp"

#include <algorithm>
#include <charconv>

#include "core/text.hpp"

namespace quorvex::server {
namespace {

// The limit for the long multiline answers; fields that don't name a limit get the 100 characters
// set in FieldRule.
constexpr std::size_t kLongText = 5000;

bool is_mobile_phone(std::string_view phone) {
  // The length is tested first, which makes reading the first two characters valid even for an
  // empty value.
  return phone.size() == 11 && phone[0] == '1' && phone[1] >= '3' && phone[1] <= '9' &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The pages' rule: non-blank characters, "@", non-blank, ".", non-blank.
bool is_email_address(std::string_view email) {
  if (email.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto dot = email.find('.', at + 2);
  // Something must follow the dot: "a@b." has its dot at 3 and size 4, so it fails.
  return dot != std::string_view::npos && dot + 1 < email.size();
}

// Gives a number only when the entire text is one. "12a" and "3.0" stop early, an empty text has
// no digits and a number too large for long overflows; all of these give nullopt. A leading minus
// is accepted, so callers check the lower bound themselves.
std::optional<long> whole_number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_date(std::string_view text) {
  // The fixed length and the dash positions are settled first, so the three substr calls below
  // stay in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto year = whole_number(text.substr(0, 4));
  const auto month = whole_number(text.substr(5, 2));
  const auto day = whole_number(text.substr(8, 2));
  return year && month && day && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

// Returns the message for a value that breaks its kind's rule, or nothing. It expects a value that
// is present; form_problem skips absent fields before calling it, so an optional field may stay
// empty.
std::optional<std::string> kind_problem(const FieldRule& field, const std::string& value) {
  switch (field.kind) {
    case FieldKind::text:
    case FieldKind::phone:
    case FieldKind::email:
      return std::nullopt;  // phone and e-mail are checked first, in the page's order
    case FieldKind::participant_count: {
      const auto count = whole_number(value);
      if (!count || *count < 1 || *count > 200) return "参与人数应在1-200人之间";
      return std::nullopt;
    }
    case FieldKind::hours: {
      const auto hours = whole_number(value);
      if (!hours || *hours < 1 || *hours > 8) return "活动时长应在1-8小时之间";
      return std::nullopt;
    }
    case FieldKind::count: {
      const auto count = whole_number(value);
      // Zero is allowed here, unlike for participants and hours. The upper bound of one million
      // refuses absurd but readable numbers.
      if (!count || *count < 0 || *count > 1000000)
        return std::string(field.label) + "必须是有效的数字";
      return std::nullopt;
    }
    case FieldKind::date:
      if (!is_date(value)) return std::string(field.label) + "格式不正确";
      return std::nullopt;
  }
  // A switch over an enum class doesn't count as covering every possible value, so the function
  // still needs a return here.
  return std::nullopt;
}

}  // namespace

const FormDefinition& applicant_form() {
  // Built on the first call and kept until the program ends, so routes can hold a reference to it.
  // The values in each field row are name, label, required, kind, length limit and multiline;
  // those left out take the defaults of FieldRule, so expectedSalary is an optional single line of
  // text.
  static const FormDefinition form{
      "applicant",
      "应聘者申请",
      {
          {"name", "姓名", true},
          {"phone", "联系电话", true, FieldKind::phone},
          {"email", "电子邮箱", true, FieldKind::email},
          {"position", "应聘职位", true},
          {"aiTools", "擅长的AI工具", true},
          {"expectedSalary", "期望薪资"},
          {"introduction", "AI工具使用心得与作品介绍", true, FieldKind::text, kLongText, true},
      },
      "resume",
      {FileKind::pdf, FileKind::png, FileKind::jpeg},
      "请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）",
      "申请提交成功！我们会尽快联系您，期待看到您的AI作品！",
  };
  return form;
}

const FormDefinition& university_form() {
  // The field names are a contract: they must match the names the page sends, and form_mail looks
  // values up by the same names.
  static const FormDefinition form{
      "university",
      "校企合作申请",
      {
          {"schoolName", "学校名称", true},
          {"department", "学院/系部", true},
          {"contactName", "联系人姓名", true},
          {"position", "应聘职位", true},
          {"phone", "联系电话", true, FieldKind::phone},
          {"email", "电子邮箱", true, FieldKind::email},
          {"cooperationType", "合作类型", true},
          {"cooperationIntent", "合作意向描述", true, FieldKind::text, kLongText, true},
          {"studentCount", "预计参与学生人数", false, FieldKind::count},
      },
      "proposal",
      {FileKind::pdf, FileKind::doc, FileKind::docx, FileKind::png, FileKind::jpeg},
      "请上传PDF、Word或图片格式的文件",
      "校企合作申请提交成功！我们将尽快与您联系，共同探讨合作事宜",
  };
  return form;
}

const FormDefinition& open_day_form() {
  // With an empty file_field and no accepted kinds, any file that reaches the submitter is
  // refused.
  static const FormDefinition form{
      "openDay",
      "开放日参观申请",
      {
          {"schoolName", "学校名称", true},
          {"major", "专业方向"},
          {"contactName", "联系人姓名", true},
          {"position", "应聘职位", true},
          {"phone", "联系电话", true, FieldKind::phone},
          {"email", "电子邮箱", true, FieldKind::email},
          {"visitType", "参观活动类型", true},
          {"participantCount", "预计参与人数", true, FieldKind::participant_count},
          {"preferredDate", "期望参观时间", false, FieldKind::date},
          {"duration", "活动时长", false, FieldKind::hours},
          {"learningObjectives", "学习目标与需求", true, FieldKind::text, kLongText, true},
          {"specialRequirements", "特殊要求或备注", false, FieldKind::text, kLongText, true},
      },
      "",
      {},
      "此表单不接受上传文件",  // a file sent to it is refused with this, not with no reason
      "开放日参观申请提交成功！我们将尽快与您确认参观安排",
  };
  return form;
}

// The pointer leads into the form's own field list and is null for an unknown name, which the
// routes use to reject unexpected input.
const FieldRule* find_field(const FormDefinition& form, std::string_view name) {
  const auto found = std::find_if(form.fields.begin(), form.fields.end(),
                                  [&](const FieldRule& field) { return field.name == name; });
  return found == form.fields.end() ? nullptr : &*found;
}

std::optional<std::string> form_problem(const FormDefinition& form, const FormValues& values) {
  // An absent key is the only sign of an empty field. The routes drop blank values before they get
  // here, so a value that is found needs no further test for emptiness.
  const auto value_of = [&](const FieldRule& field) -> const std::string* {
    const auto found = values.find(field.name);
    return found == values.end() ? nullptr : &found->second;
  };
  // A complete pass of its own: a missing last field is reported before a malformed phone number
  // near the top.
  for (const FieldRule& field : form.fields) {
    if (field.required && !value_of(field)) return "请填写" + std::string(field.label);
  }
  // The kind is the outer loop, so phone problems come before e-mail problems wherever the two
  // fields stand in the form.
  for (FieldKind kind : {FieldKind::phone, FieldKind::email}) {
    for (const FieldRule& field : form.fields) {
      const std::string* value = value_of(field);
      if (field.kind != kind || !value) continue;
      if (kind == FieldKind::phone && !is_mobile_phone(*value)) {
        return "请输入正确的手机号码（11位数字，以1开头）";
      }
      if (kind == FieldKind::email && !is_email_address(*value)) return "请输入正确的邮箱地址";
    }
  }
  for (const FieldRule& field : form.fields) {
    const std::string* value = value_of(field);
    if (!value) continue;
    if (auto problem = kind_problem(field, *value)) return problem;
    // No length means the text could not be counted as UTF-8. That is reported as invalid
    // characters, and it must be ruled out before the length is read below.
    const auto length = utf8_length(*value);
    const bool bad_characters = field.multiline ? has_control_character_except_newlines(*value)
                                                : has_control_character(*value);
    if (!length || bad_characters) return std::string(field.label) + "包含无效字符";
    // The limit is compared with the count from utf8_length, not with the byte size, so Chinese
    // text isn't cut short by its longer encoding.
    if (*length > field.max_chars) {
      return std::string(field.label) + "过长（最多 " + std::to_string(field.max_chars) +
             " 个字符）";
    }
  }
  return std::nullopt;
}

}  // namespace quorvex::server
