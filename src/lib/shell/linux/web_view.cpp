/*
 * Builds the window's web view and decides what its pages may use. make_web_view first prepares
 * the content manager with its two injected scripts and then the settings, because both go into
 * the view's constructor. The permission handler and the navigation policy are attached before the
 * view is returned, so both are in place before the caller can load a page. The handler reads the
 * AppContext through a borrowed pointer each time a page asks for a device.
 */
#include "web_view.hpp"

#include "../bridge_script.hpp"
#include "../frame_guard_script.hpp"
#include "../navigation_policy.hpp"
#include "gobject_ptr.hpp"
#include "navigation.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Handed to the signal handler as its user data; it borrows the context, so deleting the record
// leaves the context alone.
struct PermissionPolicy {
  const AppContext* app;
};

// Microphone and camera for the page origin only, as the window's permissions
// allow; the screen is never shared.
bool media_request_allowed(WebKitWebView* view, WebKitUserMediaPermissionRequest* request,
                           const AppContext& app) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || origin_of(uri) != app.page_origin) {
    return false;
  }
  const bool audio = webkit_user_media_permission_is_for_audio_device(request) != FALSE;
  const bool video = webkit_user_media_permission_is_for_video_device(request) != FALSE;
  // A request for neither device has to stop here, since both halves of the final test would be
  // true for it.
  if (webkit_user_media_permission_is_for_display_device(request) != FALSE || (!audio && !video)) {
    return false;
  }
  const std::string& label = app.window.label;
  // A request for both devices needs both grants: with the microphone granted and the camera not,
  // the answer is no for the whole request.
  return (!audio || app.permissions.allows(label, Capability::microphone)) &&
         (!video || app.permissions.allows(label, Capability::camera));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer user_data) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return FALSE;  // WebKit's default answer
  }
  const AppContext& app = *static_cast<const PermissionPolicy*>(user_data)->app;
  if (media_request_allowed(view, WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request), app)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE ends the signal's emission, as the request has been answered above, one way or the other.
  return TRUE;
}

// The bridge globals go into the page origin's documents only; the frame
// guard into each of its frames.
GObjectPtr<WebKitUserContentManager> content_with_bridge(const AppContext& app) {
  auto content = adopt(webkit_user_content_manager_new());
  const std::string source = bridge_script(app.identity);
  const std::string page_pattern = app.page_origin + "/*";
  const gchar* allow_list[] = {page_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  // The manager holds its own reference to the script, so the one from webkit_user_script_new is
  // given up here.
  webkit_user_script_unref(script);

  const std::string guard_source = frame_guard_script();
  WebKitUserScript* guard =
      webkit_user_script_new(guard_source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), guard);
  webkit_user_script_unref(guard);
  return content;
}

GObjectPtr<WebKitSettings> page_settings(const WebViewSetup& setup) {
  auto settings = adopt(webkit_settings_new());
  // getUserMedia (dictation, photo capture) needs media streams switched on.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  if (setup.cpu_rendering) {  // no GPU here (gtk_platform.cpp)
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (setup.mock_capture_devices) {
    webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
  }
  return settings;
}

}  // namespace

WebKitWebView* make_web_view(const WebViewSetup& setup) {
  auto content = content_with_bridge(*setup.app);
  auto settings = page_settings(setup);
  // The context and the content manager can be set only during construction, hence g_object_new
  // with properties. The view takes its own references to `content` and `settings`, so the local
  // pointers may release theirs on return.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.web_context, "user-content-manager",
                   content.get(), "settings", settings.get(), "is-controlled-by-automation",
                   setup.controlled_by_automation ? TRUE : FALSE, nullptr));
  // The handler gets its own small record; the view frees it with the handler.
  g_signal_connect_data(
      view, "permission-request", G_CALLBACK(on_permission_request),
      new PermissionPolicy{setup.app},
      [](gpointer policy, GClosure* /*closure*/) { delete static_cast<PermissionPolicy*>(policy); },
      G_CONNECT_DEFAULT);
  apply_navigation_policy(view, setup.app->window_origins);
  return view;
}

}  // namespace quorvex::shell::linux_backend
