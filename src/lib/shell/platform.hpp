// The one seam between the shell and a desktop toolkit. Each platform backend
// (Linux: GTK 3 + WebKitGTK, in linux/) implements it; the run routine only
// talks to this interface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "store/asset_store.hpp"

namespace quorvex::shell {

// Answers one request of the page scheme, synchronously: its URL and its Range
// header, if any; `log` takes the store's debug lines into the platform's own log.
using SchemeHandler = std::function<store::AssetResponse(
    std::string_view url, std::optional<std::string_view> range, const store::DebugLog& log)>;

struct PlatformOptions {
  // Let a WebDriver drive the window (test builds only).
  bool automation_allowed = false;
  // Simulated microphone and camera instead of the real ones (test builds only).
  bool mock_capture_devices = false;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  Platform(Platform&&) = delete;
  Platform& operator=(Platform&&) = delete;
  virtual ~Platform() = default;

  // Serves every request of `scheme` with `handler`, and the scheme's video
  // and audio from `media_files` (which outlives the platform). Call before
  // create_window.
  virtual void register_scheme(std::string_view scheme, SchemeHandler handler,
                               const store::AssetSource& media_files) = 0;

  // The standard application menu: application, File, Edit, View, Window, Help.
  virtual void install_menu(const AppIdentity& identity) = 0;

  // Opens the window described by `context.window` and starts loading its start URL.
  virtual void create_window(const AppContext& context) = 0;

  // Runs the event loop until the window is closed or Quit is chosen;
  // `on_started` runs once inside the loop. Returns an error text on failure.
  using StartupHook = std::function<std::optional<std::string>()>;
  virtual std::optional<std::string> run_event_loop(const StartupHook& on_started) = 0;
};

// The backend of the platform the shell was built for. On failure (no display,
// for example) returns nothing and sets `error`.
std::unique_ptr<Platform> create_platform(const AppIdentity& identity,
                                          const PlatformOptions& options, std::string& error);

}  // namespace quorvex::shell
