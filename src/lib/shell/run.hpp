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
};

// Builds the application context, opens the window and runs the event loop.
// Returns the process exit status.
int run(const RunOptions& options = {});

}  // namespace quorvex::shell
