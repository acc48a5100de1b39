// The Linux backend: GTK 3 for the window and the menu, WebKitGTK for the web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "../platform.hpp"
#include "account_menu.hpp"
#include "app_menu.hpp"
#include "downloads.hpp"
#include "gobject_ptr.hpp"
#include "gpu_probe.hpp"
#include "main_window.hpp"
#include "media/page_media.hpp"
#include "scheme_handler.hpp"
#include "script_dialogs.hpp"
#include "shell_texts.hpp"
#include "web_context.hpp"
#include "web_view.hpp"

namespace quorvex::shell {
namespace linux_backend {
namespace {

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(GObjectPtr<GtkApplication> app, const AppIdentity& identity,
              const PlatformOptions& options, bool cpu_rendering)
      : app_(std::move(app)),
        identity_(identity),
        options_(options),
        cpu_rendering_(cpu_rendering),
        web_context_(make_persistent_web_context(identity)) {
    handle_downloads(web_context_.get());
    if (options_.automation_allowed) {
      webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
      g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                       this);
    }
  }

  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;
  GtkPlatform(GtkPlatform&&) = delete;
  GtkPlatform& operator=(GtkPlatform&&) = delete;

  ~GtkPlatform() override {
    g_signal_handlers_disconnect_by_data(web_context_.get(), this);
    if (window_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(window_), weak_slot());
    }
    // Windows still open (after Quit) go before the application does.
    while (GtkWindow* window = gtk_application_get_active_window(app_.get())) {
      gtk_widget_destroy(GTK_WIDGET(window));
    }
  }

  void register_scheme(std::string_view scheme, SchemeHandler handler,
                       const store::AssetSource& media_files) override {
    enable_page_media(web_context_.get(), scheme, media_files);
    register_page_scheme(web_context_.get(), scheme, std::move(handler));
  }

  void install_menu(const AppIdentity& identity) override {
    install_app_actions(app_.get(), identity);
    menu_ = build_menu_model(identity);
  }

  void create_window(const AppContext& context) override {
    view_ = make_web_view({.web_context = web_context_.get(),
                           .app = &context,
                           .controlled_by_automation = options_.automation_allowed,
                           .mock_capture_devices = options_.mock_capture_devices,
                           .cpu_rendering = cpu_rendering_});
    use_application_script_dialogs(view_, context.identity.product_name);
    window_ = open_main_window(app_.get(), context.window, view_, G_MENU_MODEL(menu_.get()));
    install_account_actions(window_, view_, context.window.start_url);
    g_object_add_weak_pointer(G_OBJECT(window_), weak_slot());
  }

  std::optional<std::string> run_event_loop(const StartupHook& on_started) override {
    startup_hook_ = &on_started;
    const gulong activated =
        g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
    const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    g_signal_handler_disconnect(app_.get(), activated);
    startup_hook_ = nullptr;
    if (startup_error_) {
      return startup_error_;
    }
    if (status != 0) {
      return "the event loop ended with status " + std::to_string(status);
    }
    return std::nullopt;
  }

 private:
  gpointer* weak_slot() { return reinterpret_cast<gpointer*>(&window_); }

  static void on_activate(GApplication* /*app*/, gpointer self_pointer) {
    auto* self = static_cast<GtkPlatform*>(self_pointer);
    if (self->window_ != nullptr) {
      gtk_window_present(self->window_);
    }
    if (self->startup_hook_ != nullptr && *self->startup_hook_) {
      self->startup_error_ = (*self->startup_hook_)();
      if (self->startup_error_) {
        g_application_quit(G_APPLICATION(self->app_.get()));
      }
    }
  }

  // A WebDriver session asks for the browsing context to drive: the window's own view.
  static void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                                    gpointer self_pointer) {
    auto* self = static_cast<GtkPlatform*>(self_pointer);
    WebKitApplicationInfo* info = webkit_application_info_new();
    const std::string name(self->identity_.product_name);
    webkit_application_info_set_name(info, name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/,
                                           gpointer self_pointer) {
    auto* self = static_cast<GtkPlatform*>(self_pointer);
    return self->window_ != nullptr ? self->view_ : nullptr;
  }

  GObjectPtr<GtkApplication> app_;
  const AppIdentity& identity_;
  PlatformOptions options_;
  bool cpu_rendering_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<GMenu> menu_;
  GtkWindow* window_ = nullptr;    // cleared by GTK when the window is destroyed
  WebKitWebView* view_ = nullptr;  // lives inside window_
  const StartupHook* startup_hook_ = nullptr;
  std::optional<std::string> startup_error_;
};

}  // namespace
}  // namespace linux_backend

std::unique_ptr<Platform> create_platform(const AppIdentity& identity,
                                          const PlatformOptions& options, std::string& error) {
  // The shell reads no command line: GTK is initialised without one.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    error = "cannot open the display";
    return nullptr;
  }
  // GTK has taken the system language (setlocale); the shell's texts follow it.
  linux_backend::init_shell_texts();
  const std::string id(identity.bundle_identifier);
  // Non-unique: a second start opens a second process and window rather than
  // handing over to the first one over D-Bus.
  auto app = linux_backend::adopt(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
  GError* raw_failure = nullptr;
  if (g_application_register(G_APPLICATION(app.get()), nullptr, &raw_failure) == FALSE) {
    const linux_backend::GErrorPtr failure(raw_failure);
    error = failure ? failure->message : "the application could not be registered";
    return nullptr;
  }
  g_set_application_name(std::string(identity.product_name).c_str());
  // Without a GPU, WebKit's GPU path would run on a software rasteriser: its
  // CPU path paints the first page seconds sooner and with less memory. A
  // WebDriver session (test builds) keeps WebKit's default path: WebKit's
  // WebDriver screenshots of a still page never finish on the CPU path.
  const bool cpu_rendering =
      !options.automation_allowed && !linux_backend::gpu_rendering_available();
  if (cpu_rendering) {
    linux_backend::prefer_cpu_rendering();
  }
  return std::make_unique<linux_backend::GtkPlatform>(std::move(app), identity, options,
                                                      cpu_rendering);
}

}  // namespace quorvex::shell
