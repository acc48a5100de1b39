// Which navigations the window keeps, hands to the user's browser or refuses.
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvex::shell::NavigationRoute;
using quorvex::shell::origin_of;
using quorvex::shell::route_navigation;

const std::vector<std::string> kWindowOrigins{"quorvex://localhost", "http://127.0.0.1:8080"};

TEST(NavigationPolicy, OriginsAreSchemeAndAuthorityOnly) {
  EXPECT_EQ(origin_of("quorvex://localhost/pages/app.html?x=1#y"), "quorvex://localhost");
  EXPECT_EQ(origin_of("HTTP://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("https://docs.example:443/manual"), "https://docs.example");
  EXPECT_EQ(origin_of("http://example.org:80/"), "http://example.org");
  EXPECT_EQ(origin_of("http://127.0.0.1:8080@evil.example/"), "");
  EXPECT_EQ(origin_of("http://evil.example\\@127.0.0.1:8080/"), "");
  EXPECT_EQ(origin_of("mailto:ops@plant.example"), "");
  EXPECT_EQ(origin_of("/pages/app.html"), "");
}

TEST(NavigationPolicy, EveryAddressHasItsRoute) {
  const struct {
    const char* url;
    NavigationRoute route;
  } cases[] = {
      {"quorvex://localhost/pages/search.html", NavigationRoute::this_window},
      {"quorvex://LOCALHOST/pages/app.html", NavigationRoute::this_window},
      {"http://127.0.0.1:8080/pages/member.html", NavigationRoute::this_window},
      {"blob:quorvex://localhost/6a1f", NavigationRoute::this_window},
      {"about:blank", NavigationRoute::this_window},
      {"https://manuals.example/om.html", NavigationRoute::user_browser},
      {"http://127.0.0.1:9999/", NavigationRoute::user_browser},
      {"http://127.0.0.1:8080.evil.example/", NavigationRoute::user_browser},
      {"http://127.0.0.1:8080@evil.example/", NavigationRoute::refused},
      {"mailto:ops@plant.example", NavigationRoute::user_browser},
      {"quorvex://otherhost/pages/app.html", NavigationRoute::refused},
      {"file:///etc/passwd", NavigationRoute::refused},
      {"data:text/html,<h1>Log in</h1>", NavigationRoute::refused},
      {"blob:https://evil.example/6a1f", NavigationRoute::refused},
      {"javascript:alert(1)", NavigationRoute::refused},
      {"ftp://files.example/", NavigationRoute::refused},
      {"", NavigationRoute::refused},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(route_navigation(item.url, kWindowOrigins), item.route) << item.url;
  }
}

}  // namespace
