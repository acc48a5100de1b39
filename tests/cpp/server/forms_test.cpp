// The website's form endpoints: checked like the pages check them, files
// recognised by content, every accepted submission stored and mailed.
#include <gtest/gtest.h>

#include <fstream>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

// Posts whole submissions to a running server and then checks the places where one leaves a trace:
// the answer, the submissions table, the uploads folder and the outbox. applicant_fields and
// open_day build valid forms, which the cases extend or spoil. Database and uploads are shared by
// the fixture's tests, so checks there use counts from before and after, the newest row, or a
// condition over the whole table. The two samples hold little more than the opening bytes that
// mark a PDF and a PNG.
const std::string kPdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');

class Forms : public SharedServerTest<Forms> {
 protected:
  // Only the outbox starts empty for each test, so that a test which expects one mail does not
  // find an earlier test's. The folder is created again because remove_all deletes it along with
  // its contents.
  void SetUp() override {
    std::filesystem::remove_all(server_->outbox());
    std::filesystem::create_directory(server_->outbox());
  }
  // Expects a query that yields a number in its first row, such as count(*): at(0) throws when
  // there are no rows, and stoul when the text is not a number.
  static std::size_t count(const std::string& sql) {
    return std::stoul(query_column(server_->database(), sql).at(0));
  }
  static std::size_t upload_count() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(server_->uploads()),
                      std::filesystem::directory_iterator()));
  }
  ApiClient api{server_->port()};
};

// Each part is name, content, file name, content type; plain text fields leave the last two empty.
// expectedSalary is blank on purpose: it must be accepted, left out of the stored JSON and shown
// as 未填写 in the mail.
std::vector<FilePart> applicant_fields() {
  return {{"name", "李雷", "", ""},
          {"phone", "13912345678", "", ""},
          {"email", "lilei@example.com", "", ""},
          {"position", "prompt-engineer", "", ""},
          {"aiTools", "claude", "", ""},
          {"expectedSalary", "", "", ""},
          {"introduction", "用 AI 做过配电巡检报告。\n第二行。", "", ""}};
}

TEST_F(Forms, ApplicationWithResumeIsStoredAndMailed) {
  auto items = applicant_fields();
  // The file name tries to climb out of the uploads folder. It may appear as text in the mail, but
  // must not shape the stored name.
  items.push_back({"resume", kPdf, "../../etc/cv.pdf", "application/pdf"});
  const Answer answer = api.post_multipart("/api/applicant/submit", items);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["success"], true);
  EXPECT_EQ(answer.json()["message"], "申请提交成功！我们会尽快联系您，期待看到您的AI作品！");

  // Stored under a name of the server's own, with the sender's bytes.
  const auto stored = query_column(
      server_->database(),
      "SELECT file_name FROM submissions WHERE form = 'applicant' ORDER BY id DESC LIMIT 1");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].find('/'), std::string::npos);
  EXPECT_EQ(stored[0].substr(stored[0].size() - 4), ".pdf");
  std::ifstream file(server_->uploads() / stored[0], std::ios::binary);
  // istreambuf_iterator reads raw bytes and skips no whitespace, so the comparison covers the line
  // breaks too.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kPdf);
  const json fields = json::parse(
      query_column(
          server_->database(),
          "SELECT fields_json FROM submissions WHERE form = 'applicant' ORDER BY id DESC LIMIT 1")
          .at(0));
  EXPECT_EQ(fields["name"], "李雷");
  EXPECT_FALSE(fields.contains("expectedSalary"));

  const auto mails = read_outbox(server_->outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].headers.find("Reply-To: lilei@example.com"), std::string::npos);
  EXPECT_NE(mails[0].body.find("【应聘者申请】"), std::string::npos);
  EXPECT_NE(mails[0].body.find("姓名：李雷"), std::string::npos);
  EXPECT_NE(mails[0].body.find("期望薪资：未填写"), std::string::npos);
  EXPECT_NE(mails[0].body.find("简历/作品集：已上传文件（../../etc/cv.pdf）"), std::string::npos);
  // Looks at every row, so a submission left unmailed by an earlier test would fail here as well.
  EXPECT_EQ(count("SELECT count(*) FROM submissions WHERE mailed_at IS NULL"), 0u);
}

TEST_F(Forms, ApplicationWithAnEmptyFileInputHasNoFile) {
  auto items = applicant_fields();
  // What a browser sends for a file input with nothing chosen: the part is present, but its name
  // and content are empty.
  items.push_back({"resume", "", "", "application/octet-stream"});
  const Answer answer = api.post_multipart("/api/applicant/submit", items);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto mails = read_outbox(server_->outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].body.find("未上传简历"), std::string::npos);
}

TEST_F(Forms, RefusedFilesLeaveNothingBehind) {
  const std::size_t submissions_before = count("SELECT count(*) FROM submissions");
  const std::size_t uploads_before = upload_count();
  // The last two cases meet different limits. "%PDF-" is 5 bytes, so 5 + 10,485,760 - 4 =
  // 10,485,761, one byte over 10 MiB, and the answer names the file limit. With 12 MiB of filling
  // the answer is the general "request too large" instead. Both are 413, so only the message tells
  // them apart.
  const struct {
    const char* what;
    std::string content;
    const char* name;
    int status;
    const char* message;
  } cases[] = {
      {"text named .pdf", "just some text", "cv.pdf", 400,
       "请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）"},
      {"script named .png", "<script>alert(1)</script>", "photo.png", 400,
       "请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）"},
      {"Word is not for this card", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest",
       "cv.doc", 400, "请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）"},
      {"10 MiB and one byte", "%PDF-" + std::string(10 * 1024 * 1024 - 4, 'x'), "big.pdf", 413,
       "文件大小不能超过10MB"},
      {"far too large", "%PDF-" + std::string(12 * 1024 * 1024, 'x'), "huge.pdf", 413,
       "请求内容过大"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    auto items = applicant_fields();
    // Each case declares application/pdf, so a server that believed the declared type would let
    // the text, the script and the Word file through.
    items.push_back({"resume", refused.content, refused.name, "application/pdf"});
    const Answer answer = api.post_multipart("/api/applicant/submit", items);
    EXPECT_EQ(answer.status, refused.status);
    EXPECT_EQ(answer.json()["success"], false) << answer.body;
    EXPECT_EQ(answer.json()["message"], refused.message);
  }
  EXPECT_EQ(count("SELECT count(*) FROM submissions"), submissions_before);
  EXPECT_EQ(upload_count(), uploads_before);
  EXPECT_TRUE(read_outbox(server_->outbox(), 0).empty());
}

TEST_F(Forms, UniversityTakesWordAndImages) {
  std::vector<FilePart> items = {
      {"schoolName", "华北电力大学", "", ""},   {"department", "电气学院", "", ""},
      {"contactName", "韩梅梅", "", ""},        {"position", "教授", "", ""},
      {"phone", "13512345678", "", ""},         {"email", "han@example.edu.cn", "", ""},
      {"cooperationType", "joint-lab", "", ""}, {"cooperationIntent", "共建实验室", "", ""},
      {"studentCount", "30", "", ""},           {"proposal", kPng, "plan.png", "image/png"}};
  const Answer answer = api.post_multipart("/api/university/submit", items);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      query_column(
          server_->database(),
          "SELECT file_type FROM submissions WHERE form = 'university' ORDER BY id DESC LIMIT 1"),
      std::vector<std::string>{"image/png"});
  const auto mails = read_outbox(server_->outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].body.find("联系人职务：教授"), std::string::npos);
  EXPECT_NE(mails[0].body.find("合作意向书：已上传文件（plan.png）"), std::string::npos);
}

// Mixes the value kinds the endpoint takes: participantCount is a number in a string, duration a
// plain number, major null and specialRequirements empty. The mail shows the null major as 未填写 and
// the empty remarks as 无. The 200 participants sit exactly on the upper limit.
json open_day() {
  return {{"schoolName", "第一中学"},
          {"major", nullptr},
          {"contactName", "张老师"},
          {"position", "班主任"},
          {"phone", "13712345678"},
          {"email", "zhang@example.com"},
          {"visitType", "ai-demo"},
          {"participantCount", "200"},
          {"preferredDate", "2030-05-01"},
          {"duration", 2},
          {"learningObjectives", "了解 SCADA"},
          {"specialRequirements", ""}};
}

TEST_F(Forms, OpenDayApplicationIsStoredAndMailed) {
  const Answer answer = api.post_json("/api/open-day/submit", open_day());
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["message"], "开放日参观申请提交成功！我们将尽快与您确认参观安排");
  const auto mails = read_outbox(server_->outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].body.find("活动时长：2小时"), std::string::npos);
  EXPECT_NE(mails[0].body.find("特殊要求或备注：\r\n无"), std::string::npos);
  EXPECT_NE(mails[0].body.find("专业方向：未填写"), std::string::npos);
}

TEST_F(Forms, FieldChecksInThePagesOrder) {
  const std::size_t before = count("SELECT count(*) FROM submissions");
  // Each change is laid over a valid body, so the message can only stem from it. Where two fields
  // are missing, the contact name is reported, not the learning objectives. 12712345678 has eleven
  // digits and starts with 1, yet fails on its second digit; 201 is one above the accepted 200,
  // and 9 hours one above 8.
  const struct {
    const char* what;
    json change;
    const char* message;
  } cases[] = {
      {"missing school", {{"schoolName", "  "}}, "请填写学校名称"},
      {"first missing field wins",
       {{"contactName", ""}, {"learningObjectives", nullptr}},
       "请填写联系人姓名"},
      {"phone starting with 12",
       {{"phone", "12712345678"}},
       "请输入正确的手机号码（11位数字，以1开头）"},
      {"bad e-mail", {{"email", "zhang@example"}}, "请输入正确的邮箱地址"},
      {"201 participants", {{"participantCount", "201"}}, "参与人数应在1-200人之间"},
      {"0 participants", {{"participantCount", 0}}, "参与人数应在1-200人之间"},
      {"nine hours", {{"duration", "9"}}, "活动时长应在1-8小时之间"},
      {"unknown field", {{"resume", "x"}}, "请求包含未知字段：resume"},
      {"wrong type", {{"major", json::array()}}, "字段 major 必须是文本或数字"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    json body = open_day();
    // update replaces the keys that exist and adds the others, which is how the unknown resume
    // field gets in.
    body.update(refused.change);
    const Answer answer = api.post_json("/api/open-day/submit", body);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(answer.json()["success"], false);
    EXPECT_EQ(answer.json()["message"], refused.message);
  }
  // A body that does not parse must still be answered in JSON, or json() would have no success
  // field to read.
  EXPECT_EQ(api.post("/api/open-day/submit", "{not json").json()["success"], false);
  EXPECT_EQ(count("SELECT count(*) FROM submissions"), before);
}

}  // namespace
}  // namespace quorvex::server::testing
