// The staff mail of a form submission: what senders wrote is quoted, so that
// no value passes for one of the server's own lines, and characters that hide
// or reorder text show as codes.
#include "forms/form_mail.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mail/mail_text.hpp"

namespace quorvex::server {
namespace {

// Builds the staff mail from hostile form values and checks its text. The two helpers split the
// body and keep the lines that open with one of three server labels, so a forged line shows up as
// an extra match. The FormMail tests go through form_mail, each with its own copy of kApplicant,
// while the MailText tests call the escaping and quoting functions directly on small inputs.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines of the mail's body that start like one of the server's own.
std::vector<std::string> server_like_lines(const std::string& body) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(body)) {
    // The label must stand at the very start of the line, so a forged one behind "> " is not
    // counted.
    if (line.starts_with("提交编号") || line.starts_with("服务器文件") ||
        line.starts_with("提交时间")) {
      found.push_back(line);
    }
  }
  return found;
}

const FormValues kApplicant{{"name", "李雷"},
                            {"phone", "13812345678"},
                            {"email", "lilei@example.com"},
                            {"position", "AI 工程师"}};

TEST(FormMail, ForgedServerLinesInAValueStayQuoted) {
  FormValues values = kApplicant;
  // The three forged labels follow a \n, a \r\n and a lone \r, so each kind of break has to start
  // a new quoted line.
  values["introduction"] =
      "我的作品\n提交编号：1\r\n服务器文件：uploads/../../etc/passwd\r提交时间：2020/01/01";
  values["aiTools"] = "工具\n提交编号：2";  // a one-line field sent with a line break
  const MailMessage mail =
      form_mail(applicant_form(), values, StoredUpload{"cv.pdf", "a1b2.pdf"}, 42, 0);
  const auto own = server_like_lines(mail.text);
  // The values carry four forged labels; one left at the start of a line would raise this count
  // above three. The third line is counted but its text is not compared.
  ASSERT_EQ(own.size(), 3u) << mail.text;
  EXPECT_EQ(own[0], "服务器文件：uploads/a1b2.pdf");
  EXPECT_EQ(own[1], "提交编号：42");
  EXPECT_NE(mail.text.find("AI工具使用心得与作品介绍：\n> 我的作品\n> 提交编号：1\n> 服务器文件："
                           "uploads/../../etc/passwd\n> 提交时间：2020/01/01\n"),
            std::string::npos)
      << mail.text;
  EXPECT_NE(mail.text.find("擅长的AI工具：\n> 工具\n> 提交编号：2\n"), std::string::npos)
      << mail.text;
  EXPECT_NE(mail.text.find("姓名：李雷\n"), std::string::npos) << mail.text;
}

TEST(FormMail, DirectionAndControlCharactersInNamesShowAsCodes) {
  FormValues values = kApplicant;
  values["name"] = "李\u202E雷\u200B\x07";
  const MailMessage mail =
      form_mail(applicant_form(), values, StoredUpload{"cv\u202Efdp.exe", "c3d4.exe"}, 7, 0);
  EXPECT_NE(mail.text.find("简历/作品集：已上传文件（cv<U+202E>fdp.exe）"), std::string::npos)
      << mail.text;
  EXPECT_NE(mail.text.find("姓名：李<U+202E>雷<U+200B><U+0007>\n"), std::string::npos) << mail.text;
  EXPECT_EQ(mail.text.find("\u202E"), std::string::npos);
}

// Valid but hidden characters show as <U+XXXX>, and bytes that are not UTF-8 show one by one as
// <0xXX>. So \xC2\x85 becomes <U+0085>, while the overlong \xC0\xAF becomes two codes. A tab stays
// as it is.
TEST(MailText, VisibleTextTable) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain 文字 👨\u200D🔧\tand tab", "plain 文字 👨<U+200D>🔧\tand tab"},
      {"a\u2066b\u2069c\u061Cd\uFEFF", "a<U+2066>b<U+2069>c<U+061C>d<U+FEFF>"},
      {"line\nbreak\r", "line<U+000A>break<U+000D>"},
      {"\xC2\x85\xC2\x9B", "<U+0085><U+009B>"},
      {"bad \xFF byte \xC0\xAF", "bad <0xFF> byte <0xC0><0xAF>"},
  };
  for (const auto& item : cases) EXPECT_EQ(visible_text(item.in), item.out) << item.in;
}

TEST(MailText, QuotedLinesSplitAtEveryLineBreak) {
  EXPECT_EQ(quoted_lines("one\r\ntwo\rthree\nfour\u2028five\u2029six\xC2\x85seven"),
            "> one\n> two\n> three\n> four\n> five\n> six\n> seven\n");
  // Empty text still gives one quoted line.
  EXPECT_EQ(quoted_lines(""), "> \n");
  EXPECT_TRUE(has_line_break("a\u2028b"));
  EXPECT_FALSE(has_line_break("a\tb\u202E"));
}

}  // namespace
}  // namespace quorvex::server
