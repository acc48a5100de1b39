// Each page's content security policy, made once from the hash list the
// page-set build writes: exactly the listed hashes, the same directives for
// every page, no inline code for a page the list does not name, and a list the
// build would never write refused with its line.
#include "page_policies.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "directory_assets.hpp"
#include "security_headers.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::store {
namespace {

// The part of the policy after script-src, without a leading separator, so each expectation adds
// "; " itself. Policies are compared as whole strings, so directive order and spacing count too.
constexpr std::string_view kDirectives =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; media-src 'self' blob: data:; worker-src 'self' blob:; "
    "connect-src 'self' https: http://127.0.0.1:* http://localhost:*; object-src 'none'; "
    "base-uri 'self'; form-action 'self'; frame-ancestors 'self'";

// Two well-formed hashes (SHA-256 in base64).
constexpr std::string_view kA = "LTi/nmA+W0SrwM+8ByJpcjsG0kDBhhOsAPNHqRxWu84=";
// Sorts before kA ('2' comes before 'L' in ASCII), which the fixed-order check relies on.
constexpr std::string_view kB = "2nYulxUXW+EBiJIuwMDxL7Z19qZGZX/rqRYVasTByf4=";

// Builds one list entry: three fields parted by tabs and closed by a newline.
std::string line(std::string_view page, std::string_view kind, std::string_view hash) {
  return std::string(page) + "\t" + std::string(kind) + "\t" + std::string(hash) + "\n";
}

// The comment and the blank line at the top are skipped. Page a has one script and one handler
// hash, so 'unsafe-hashes' stands between them. Page b lists kA, kB, kA and must come out as kB,
// kA: sorted, with the repeat dropped.
TEST(PagePolicies, EachPageAllowsExactlyItsListedHashes) {
  const PagePolicies policies = PagePolicies::from_list(
      "# written by the build\n\n" + line("/pages/a.html", "script", kA) +
      line("/pages/a.html", "handler", kB) + line("/pages/b.html", "script", kA) +
      line("/pages/b.html", "script", kB) + line("/pages/b.html", "script", kA));
  EXPECT_EQ(policies.pages(), 2u);
  EXPECT_EQ(policies.policy_for("/pages/a.html"),
            "script-src 'self' 'sha256-" + std::string(kA) + "' 'unsafe-hashes' 'sha256-" +
                std::string(kB) + "'; " + std::string(kDirectives));
  // Each hash once, in a fixed order whatever the list's order.
  EXPECT_EQ(policies.policy_for("/pages/b.html"), "script-src 'self' 'sha256-" + std::string(kB) +
                                                      "' 'sha256-" + std::string(kA) + "'; " +
                                                      std::string(kDirectives));
}

// Pages are matched by exact key, so even a trailing slash makes another, unlisted page. An empty
// list is valid and leaves each page asked for with script-src 'self' alone.
TEST(PagePolicies, APageTheListDoesNotNameRunsNoInlineCode) {
  const PagePolicies policies = PagePolicies::from_list(line("/pages/a.html", "script", kA));
  const std::string none = "script-src 'self'; " + std::string(kDirectives);
  EXPECT_EQ(policies.policy_for("/pages/other.html"), none);
  EXPECT_EQ(policies.policy_for("/pages/a.html/"), none);
  EXPECT_EQ(PagePolicies::from_list("").policy_for("/pages/a.html"), none);
}

TEST(PagePolicies, AListTheBuildWouldNotWriteIsRefusedWithItsLine) {
  const struct {
    const char* name;
    std::string bad_line;
  } cases[] = {
      {"two fields", "/pages/a.html\tscript\n"},
      {"four fields", "/pages/a.html\tscript\t" + std::string(kA) + "\textra\n"},
      {"unknown kind", line("/pages/a.html", "style", kA)},
      {"key without slash", line("pages/a.html", "script", kA)},
      {"hash too short", line("/pages/a.html", "script", kA.substr(1))},
      {"hash with a quote", line("/pages/a.html", "script", "'" + std::string(kA.substr(1)))},
      {"spaces, not tabs", "/pages/a.html script " + std::string(kA) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither check ends the test, so one accepted line does not hide the later cases. An
    // exception of another type is not caught here and fails the test.
    try {
      PagePolicies::from_list(line("/pages/ok.html", "script", kA) + c.bad_line);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
    }
  }
}

// The list is read from page-script-hashes.txt at the root of the page set; a set without it gives
// zero pages rather than an error.
TEST(PagePolicies, ReadFromThePageSetItself) {
  testing::TempDir temp;
  temp.write("with/pages/a.html", "<script>1</script>");
  temp.write("with/page-script-hashes.txt", line("/pages/a.html", "script", kA));
  temp.write("without/pages/a.html", "<script>1</script>");
  // The DirectoryAssets temporary is gone after this statement, so the policies must hold their
  // own data by the time they are queried.
  const PagePolicies listed{DirectoryAssets(temp.path() / "with")};
  const PagePolicies unlisted{DirectoryAssets(temp.path() / "without")};
  EXPECT_NE(listed.policy_for("/pages/a.html").find(kA), std::string::npos);
  EXPECT_EQ(unlisted.pages(), 0u);
  EXPECT_EQ(unlisted.policy_for("/pages/a.html"), "script-src 'self'; " + std::string(kDirectives));
}

TEST(PageSecurityHeaders, OnlyPagesGetThePagePolicy) {
  const std::string policy = "script-src 'self'; " + std::string(kDirectives);
  // A charset parameter still counts as a page, while a script or an empty type gets just the
  // frame-ancestors rule.
  for (const auto& [type, expected] :
       {std::pair{"text/html; charset=utf-8", policy},
        std::pair{"text/javascript", std::string("frame-ancestors 'self'")},
        std::pair{"", std::string("frame-ancestors 'self'")}}) {
    SCOPED_TRACE(type);
    // Stays empty when the header is absent, which then fails the comparison, as no expected value
    // is empty.
    std::string csp;
    for (const auto& [name, value] : page_security_headers(type, policy)) {
      if (name == "Content-Security-Policy") csp = value;
    }
    EXPECT_EQ(csp, expected);
  }
}

}  // namespace
}  // namespace quorvex::store
