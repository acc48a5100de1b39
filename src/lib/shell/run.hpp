// The shell's run routine: the whole life of the desktop process.
#pragma once

namespace quorvex::shell {

#ifdef QUORVEX_DEV_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

struct RunOptions {
  // Load the start page from the local development page server instead of the
  // embedded page set (development builds).
  bool use_development_server = kDevelopmentBuild;
  // Test builds only: let a WebDriver drive the window.
  bool automation_allowed = false;
  // Test builds only: WebKit's simulated microphone and camera stand in for
  // the real devices, so recording and photographing can be tested anywhere.
  bool mock_capture_devices = false;
};

// Builds the application context, opens the window and runs the event loop.
// Returns the process exit status.
int run(const RunOptions& options = {});

}  // namespace quorvex::shell
