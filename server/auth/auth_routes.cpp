/*
 * Connects the account service to its URLs under /api/auth. The JSON routes go through json_route:
 * the handler parses the body where there is one, calls the service, and answer_of turns the
 * ServiceAnswer into a response. The two reset-password routes answer with HTML pages, because a
 * browser opens them straight from the mailed link. Routes are spread over the pools passed in:
 * registration uses sign_up, log-in and the posted reset form use sign_in, and the rest use
 * general.
 */
#include "auth/auth_routes.hpp"

#include <iostream>

#include "auth/password_reset_page.hpp"
#include "http/client_address.hpp"
#include "http/json_request.hpp"
#include "http/json_response.hpp"
#include "http/url_encoded.hpp"

namespace quorvex::server {
namespace {

// Account requests are small; anything larger is refused before it is read.
constexpr std::size_t kMaxAuthBody = 16 * 1024;

// A wait of 0 means there is none to announce, so the Retry-After header is left out. The user id
// is copied onto the response, which is how it gets from the service to the access log.
// after_answer is not handled here; json_route takes care of it.
Response answer_of(const ServiceAnswer& answer) {
  Response response;
  if (answer.retry_after_seconds > 0) {
    response.headers.set("Retry-After", std::to_string(answer.retry_after_seconds));
  }
  send_json(response, answer.status, answer.body);
  response.user_id = answer.user_id;
  return response;
}

// Runs a service call and turns a refused request into {success: false, error}.
// Work the service left for after its answer runs once the answer is handed
// over; a failure there is only logged, the page has its answer.
template <typename Call>
RouteHandler json_route(Call call) {
  // `call` is captured by copy because the handler runs long after json_route has returned.
  // References inside `call`, such as `&service`, still have to stay valid for as long as the
  // route exists.
  return [call](Request& request, const Reply& reply) {
    std::optional<ServiceAnswer> answer;
    // Only the service call and the parsing inside it are covered. A BadRequest becomes an answer
    // with its own status; any other exception from the call leaves the handler before `reply` has
    // been used.
    try {
      answer.emplace(call(request));
    } catch (const BadRequest& bad) {
      Response response;
      send_json(response, bad.status(), {{"success", false}, {"error", bad.what()}});
      return reply(std::move(response));
    }
    const std::function<void()> after = std::move(answer->after_answer);
    reply(answer_of(*answer));
    // An empty std::function means the service left nothing to do; calling it would throw
    // std::bad_function_call.
    if (!after) return;
    try {
      // Runs within the same handler call, after `reply` has returned, so this handler is not
      // finished until the work is. An exception must not get out here, since the request already
      // has its answer.
      after();
    } catch (const std::exception& error) {
      std::cerr << "quorvex-server: " << request.path << " after answering: " << error.what()
                << "\n";
    }
  };
}

// Every reset page goes through here, error pages included, so they all carry the same headers.
// The link has the token in its query and the form page is built with it, hence no-store against
// cached copies and no-referrer against passing the URL on.
Response html(int status, const std::string& page) {
  Response response;
  response.status = status;
  response.headers.set("Content-Security-Policy", kResetPageSecurityPolicy);
  response.headers.set("X-Frame-Options", "DENY");
  response.headers.set("Referrer-Policy", "no-referrer");
  response.headers.set("Cache-Control", "no-store");
  response.set_content(page, "text/html; charset=utf-8");
  return response;
}

// Every account route takes a small body and runs on a blocking pool.
RouteOptions on(BlockingPool& pool) { return {.max_body = kMaxAuthBody, .pool = &pool}; }

}  // namespace

void add_auth_routes(Router& router, AccountService& service, const Settings& settings,
                     const WorkPools& pools) {
  const bool trust_forwarded_for = settings.trust_forwarded_for;
  // Captures a copied bool instead of `settings`, and the route handlers in turn copy this lambda,
  // since it is a local that is gone when add_auth_routes returns. `service` is captured by
  // reference.
  const auto address = [trust_forwarded_for](const Request& request) {
    return client_address(request, trust_forwarded_for);
  };
  const auto authorization = [](const Request& request) { return request.header("Authorization"); };
  BlockingPool& general = *pools.general;

  router.post("/api/auth/register", json_route([&service, address](const Request& request) {
                return service.register_account(parse_json_object(request), address(request));
              }),
              on(*pools.sign_up));
  router.post("/api/auth/login", json_route([&service, address](const Request& request) {
                return service.login(parse_json_object(request), address(request));
              }),
              on(*pools.sign_in));
  router.post("/api/auth/logout", json_route([&service, authorization](const Request& request) {
                return service.logout(authorization(request));
              }),
              on(general));
  router.get("/api/auth/me", json_route([&service, authorization](const Request& request) {
               return service.me(authorization(request));
             }),
             on(general));
  router.post("/api/auth/update-profile",
              json_route([&service, authorization](const Request& request) {
                return service.update_profile(authorization(request), parse_json_object(request));
              }),
              on(general));
  router.post("/api/auth/forgot-password", json_route([&service, address](const Request& request) {
                return service.forgot_password(parse_json_object(request), address(request));
              }),
              on(general));

  router.get("/api/auth/reset-password", answer_with([&service](const Request& request) {
               // Opening the link only asks whether the token is valid and shows the form. The
               // password is changed by the POST route below, which passes the token to the
               // service again, as the link may have expired in between.
               const std::string token = first_value(parse_url_encoded(request.query), "token");
               if (!service.reset_link_valid(token)) {
                 return html(400, reset_message_page("重置链接无效或已过期，请重新申请。", false));
               }
               return html(200, reset_form_page(token, ""));
             }),
             on(general));
  // The reset page's own form posts here (application/x-www-form-urlencoded).
  router.post("/api/auth/reset-password", answer_with([&service, address](const Request& request) {
                // Checked before the body is parsed as form fields; a JSON body, for example, gets
                // 415 and never reaches the service.
                if (request.media_type() != "application/x-www-form-urlencoded") {
                  return html(415, reset_message_page("请求格式错误", false));
                }
                const UrlFields query = parse_url_encoded(request.query);
                const UrlFields form = parse_url_encoded(request.body);
                // The form's token comes first and the one in the URL is the fallback. A post to
                // ?token=abc whose body has no token, or an empty one, uses abc; with token=xyz in
                // the body, xyz is used.
                std::string token = first_value(form, "token");
                if (token.empty()) token = first_value(query, "token");
                const ResetResult result =
                    service.reset_password(token, first_value(form, "password"),
                                           first_value(form, "password_confirm"), address(request));
                // Only a refused password brings the form back, with the same token, so the user
                // can try another one without a new mail. The other failures end on a message
                // page. The 429 here has no Retry-After, because ResetResult carries no waiting
                // time.
                switch (result.outcome) {
                  case ResetOutcome::done:
                    return html(200, reset_message_page(result.message, true));
                  case ResetOutcome::refused_password:
                    return html(400, reset_form_page(token, result.message));
                  case ResetOutcome::invalid_link:
                    return html(400, reset_message_page(result.message, false));
                  case ResetOutcome::too_many_attempts:
                    return html(429, reset_message_page(result.message, false));
                }
                // Each case above returns, so this is reached only if `outcome` holds a value
                // outside the enumerators. A new ResetOutcome needs its own case, or it ends up
                // here as a 500.
                return html(500, reset_message_page("服务器内部错误，请稍后重试", false));
              }),
              on(*pools.sign_in));
}

}  // namespace quorvex::server
