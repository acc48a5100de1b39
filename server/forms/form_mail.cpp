#include "forms/form_mail.hpp"

#include "mail/mail_text.hpp"

#include <ctime>
#include <vector>

namespace quorvex::server {
namespace {

// One row of the mail body. The strings are literals, so the plain pointers stay valid after the
// table is copied.
struct MailLine {
  const char* label;
  const char* field;
  bool block = false;  // label on one line, value on the next
  // Shown in place of a value the sender left out.
  const char* empty = "未填写";
  const char* suffix = "";
};

// The order here is the order in the mail. The labels are separate from those in the form
// definitions and may differ, but a field name must match its definition, or the row always shows
// as not filled in.
std::vector<MailLine> lines_of(std::string_view form) {
  if (form == "applicant") {
    return {{"姓名", "name"},
            {"联系电话", "phone"},
            {"电子邮箱", "email"},
            {"应聘职位", "position"},
            {"擅长的AI工具", "aiTools"},
            {"期望薪资", "expectedSalary"},
            {"AI工具使用心得与作品介绍", "introduction", true}};
  }
  if (form == "university") {
    return {{"学校名称", "schoolName"},
            {"学院/系部", "department"},
            {"联系人姓名", "contactName"},
            {"联系人职务", "position"},
            {"联系电话", "phone"},
            {"电子邮箱", "email"},
            {"合作类型", "cooperationType"},
            {"合作意向描述", "cooperationIntent", true},
            {"预计参与学生人数", "studentCount"}};
  }
  // Any id other than the two above gets the open day rows, so a new form needs its own branch
  // before this.
  return {{"学校/机构名称", "schoolName"},
          {"专业方向", "major"},
          {"联系人姓名", "contactName"},
          {"联系人职务", "position"},
          {"联系电话", "phone"},
          {"电子邮箱", "email"},
          {"参观活动类型", "visitType"},
          {"预计参与人数", "participantCount"},
          {"期望参观时间", "preferredDate"},
          {"活动时长", "duration", false, "未填写", "小时"},
          {"学习目标与需求", "learningObjectives", true},
          {"特殊要求或备注", "specialRequirements", true, "无"}};
}

// Local time in the Chinese form the website uses: "2025/06/01 08:00:00".
std::string chinese_local_time(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // Uses the server's time zone. The _r variant writes into the caller's struct rather than a
  // shared one, which matters when several requests are handled at once.
  localtime_r(&time, &local);
  // The format gives 19 characters for a four-digit year, well within the buffer.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
  return buffer;
}

// "label：value" for a one-line value; a value of several lines, or of a
// field that takes several, comes quoted on the lines below, each after "> ",
// so that no line of it can pass for one of the server's own.
std::string value_line(const MailLine& line, const FormValues& values) {
  const auto found = values.find(line.field);
  const std::string label = std::string(line.label) + "：";
  if (found == values.end()) return label + (line.block ? "\n" : "") + line.empty + "\n";
  const std::string& value = found->second;
  if (line.block || has_line_break(value)) return label + "\n" + quoted_lines(value + line.suffix);
  return label + visible_text(value + line.suffix) + "\n";
}

}  // namespace

MailMessage form_mail(const FormDefinition& form, const FormValues& values,
                      const std::optional<StoredUpload>& upload, std::int64_t submission_id,
                      std::int64_t submitted_at) {
  std::string body = "【" + std::string(form.display_name) + "】\n";
  for (const MailLine& line : lines_of(form.id)) body += value_line(line, values);
  // The sender's file name with its line breaks and direction characters shown as codes.
  const std::string file_name = upload ? visible_text(upload->original_name) : std::string();
  if (form.id == "applicant") {
    body += upload ? "\n简历/作品集：已上传文件（" + file_name + "）\n" : "\n未上传简历\n";
  } else if (form.id == "university") {
    body += upload ? "\n合作意向书：已上传文件（" + file_name + "）\n" : "\n未上传文件\n";
  }
  if (upload) body += "服务器文件：uploads/" + upload->stored_name + "\n";
  body += "\n提交编号：" + std::to_string(submission_id) + "\n";
  body += "提交时间：" + chinese_local_time(submitted_at);

  MailMessage message;
  message.subject = "【" + std::string(form.display_name) + "】新的表单提交";
  message.text = body;
  return message;
}

}  // namespace quorvex::server
