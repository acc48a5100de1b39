#include "auth/auth_routes.hpp"

#include "auth/password_reset_page.hpp"
#include "http/client_address.hpp"
#include "http/json_request.hpp"
#include "http/json_response.hpp"

namespace quorvex::server {
namespace {

// Account requests are small; anything larger is refused before it is parsed.
constexpr std::size_t kMaxAuthBody = 16 * 1024;

void send_answer(httplib::Response& response, const ServiceAnswer& answer) {
  if (answer.retry_after_seconds > 0) {
    response.set_header("Retry-After", std::to_string(answer.retry_after_seconds));
  }
  send_json(response, answer.status, answer.body);
}

// Runs a route and turns a refused request into {success: false, error}.
template <typename Route>
httplib::Server::Handler json_route(Route route) {
  return [route](const httplib::Request& request, httplib::Response& response) {
    try {
      send_answer(response, route(request));
    } catch (const BadRequest& bad) {
      send_json(response, bad.status(), {{"success", false}, {"error", bad.what()}});
    }
  };
}

void send_html(httplib::Response& response, int status, const std::string& html) {
  response.status = status;
  response.set_header("Content-Security-Policy", kResetPageSecurityPolicy);
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Cache-Control", "no-store");
  response.set_content(html, "text/html; charset=utf-8");
}

}  // namespace

void register_auth_routes(httplib::Server& http, AccountService& service,
                          const Settings& settings) {
  const bool trust_forwarded_for = settings.trust_forwarded_for;
  const auto address = [trust_forwarded_for](const httplib::Request& request) {
    return client_address(request, trust_forwarded_for);
  };
  const auto authorization = [](const httplib::Request& request) {
    return request.get_header_value("Authorization");
  };

  http.Post("/api/auth/register", json_route([&service, address](const httplib::Request& request) {
              return service.register_account(parse_json_object(request, kMaxAuthBody),
                                              address(request));
            }));
  http.Post("/api/auth/login", json_route([&service, address](const httplib::Request& request) {
              return service.login(parse_json_object(request, kMaxAuthBody), address(request));
            }));
  http.Post("/api/auth/logout",
            json_route([&service, authorization](const httplib::Request& request) {
              require_body_within(request, kMaxAuthBody);
              return service.logout(authorization(request));
            }));
  http.Get("/api/auth/me", json_route([&service, authorization](const httplib::Request& request) {
             return service.me(authorization(request));
           }));
  http.Post("/api/auth/update-profile",
            json_route([&service, authorization](const httplib::Request& request) {
              return service.update_profile(authorization(request),
                                            parse_json_object(request, kMaxAuthBody));
            }));
  http.Post(
      "/api/auth/forgot-password", json_route([&service, address](const httplib::Request& request) {
        return service.forgot_password(parse_json_object(request, kMaxAuthBody), address(request));
      }));

  http.Get("/api/auth/reset-password", [&service](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::string token = request.get_param_value("token");
    if (!service.reset_link_valid(token)) {
      send_html(response, 400, reset_message_page("重置链接无效或已过期，请重新申请。", false));
      return;
    }
    send_html(response, 200, reset_form_page(token, ""));
  });
  http.Post("/api/auth/reset-password",
            [&service, address](const httplib::Request& request, httplib::Response& response) {
              if (request.body.size() > kMaxAuthBody) {
                send_html(response, 413, reset_message_page(kBodyTooLarge, false));
                return;
              }
              const std::string token = request.get_param_value("token");
              const ResetResult result = service.reset_password(
                  token, request.get_param_value("password"),
                  request.get_param_value("password_confirm"), address(request));
              switch (result.outcome) {
                case ResetOutcome::done:
                  send_html(response, 200, reset_message_page(result.message, true));
                  break;
                case ResetOutcome::refused_password:
                  send_html(response, 400, reset_form_page(token, result.message));
                  break;
                case ResetOutcome::invalid_link:
                  send_html(response, 400, reset_message_page(result.message, false));
                  break;
                case ResetOutcome::too_many_attempts:
                  send_html(response, 429, reset_message_page(result.message, false));
                  break;
              }
            });
}

}  // namespace quorvex::server
