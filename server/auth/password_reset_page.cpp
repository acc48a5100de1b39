/*
 * Builds the HTML pages of the password reset as strings. Both public functions assemble a
 * fragment and hand it to page, which puts it into the shared layout unescaped, so text from the
 * caller goes through html_escape first. kResetPageSecurityPolicy has to fit this markup: it
 * permits the inline style block and a form post to the same origin, and blocks scripts.
 */
#include "auth/password_reset_page.hpp"

#include <string_view>

namespace quorvex::server {
namespace {

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Bytes of multi-byte UTF-8 characters match no case and are
// copied as they are.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string page(const std::string& content) {
  return R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>重置密码 - 澄岳科技</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;
font-family:system-ui,-apple-system,"PingFang SC","Noto Sans CJK SC",sans-serif;
background:linear-gradient(135deg,#f5f7fa 0%,#e8f4f8 50%,#ddeef5 100%)}
.card{background:#fff;border-radius:24px;padding:2.5rem;max-width:400px;width:calc(100% - 2rem);
box-shadow:0 10px 40px rgba(0,0,0,.08)}
h1{color:#1976D2;font-size:1.6rem;margin:0 0 1.5rem;text-align:center}
label{display:block;margin:1rem 0 .4rem;color:#333}
input{width:100%;box-sizing:border-box;padding:.75rem;border:2px solid #e0e0e0;border-radius:12px;font-size:1rem}
input:focus{outline:none;border-color:#1976D2}
button{width:100%;margin-top:1.5rem;padding:.85rem;border:0;border-radius:999px;color:#fff;font-size:1rem;
background:linear-gradient(135deg,#1976D2,#64B5F6);cursor:pointer}
.message{padding:.75rem 1rem;border-radius:12px;margin-bottom:1rem}
.error{background:#ffebee;color:#c62828;border:1px solid #ef5350}
.success{background:#e8f5e9;color:#2e7d32;border:1px solid #66bb6a}
p{color:#555;line-height:1.6}
</style>
</head>
<body>
<div class="card">
<h1>重置密码</h1>
)" + content +
         R"(
</div>
</body>
</html>
)";
}

}  // namespace

const char* const kResetPageSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

std::string reset_form_page(const std::string& token, const std::string& error) {
  std::string content;
  // An empty error leaves the box out, as on the first visit from the link.
  if (!error.empty()) content += "<div class=\"message error\">" + html_escape(error) + "</div>\n";
  // The relative action resolves against /api/auth/reset-password to that same path without its
  // query, so the token has to travel in the hidden field. minlength is enforced only by the
  // browser; the server applies its own length rule.
  content += R"(<form method="post" action="reset-password">
<input type="hidden" name="token" value=")" +
             html_escape(token) + R"(">
<label for="password">新密码（至少 8 个字符）</label>
<input id="password" name="password" type="password" autocomplete="new-password" required minlength="8">
<label for="password_confirm">确认新密码</label>
<input id="password_confirm" name="password_confirm" type="password" autocomplete="new-password" required minlength="8">
<button type="submit">设置新密码</button>
</form>)";
  return page(content);
}

std::string reset_message_page(const std::string& message, bool success) {
  const std::string hint = success ? "现在可以回到登录页，使用新密码登录。"
                                   : "请回到登录页，点击“忘记密码？”重新申请重置链接。";
  // hint is one of two fixed texts and goes in unescaped, unlike message.
  return page("<div class=\"message " + std::string(success ? "success" : "error") + "\">" +
              html_escape(message) + "</div>\n<p>" + hint + "</p>");
}

}  // namespace quorvex::server
