// Which new-window links the shell hands to the user's own programs.
#include "shell/outside_link.hpp"

#include <gtest/gtest.h>

namespace quorvex::shell {
namespace {

struct LinkCase {
  const char* uri;
  bool outside;
};

TEST(OutsideLink, OnlyWebAndMailAddressesLeaveTheApp) {
  const LinkCase cases[] = {
      {"https://std.example.org/12325", true},
      {"http://192.0.2.7:8080/a?b=c", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"mailto:ops@plant.example", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"file:///etc/passwd", false},
      {"quorvex://localhost/pages/app.html", false},
      {"blob:quorvex://localhost/1234", false},
      {"https:", false},
      {"https:/relative", false},
      {"https:///etc/passwd", false},
      {"mailto:", false},
      {"", false},
      {":https://x", false},
      {"about:blank", false},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(opens_outside(c.uri), c.outside) << c.uri;
  }
}

}  // namespace
}  // namespace quorvex::shell
