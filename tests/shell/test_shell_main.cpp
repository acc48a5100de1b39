// The test builds of the shell: the same run routine as the release build, over
// the page set linked in (the fixture for quorvex-test-shell, the product's own
// for quorvex-automation-shell). WebKit's simulated microphone and camera
// replace the real devices; `--automation` lets WebKitWebDriver drive the window.
#include <filesystem>
#include <iostream>
#include <string_view>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  quorvex::shell::RunOptions options{
      .use_development_server = false, .automation_allowed = false, .mock_capture_devices = true};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") {
      options.automation_allowed = true;
    } else {
      const auto program = std::filesystem::path(argc > 0 ? argv[0] : "test shell").filename();
      std::cerr << program.string() << ": unknown option '" << argv[i] << "' (only --automation)\n";
      return 2;
    }
  }
  return quorvex::shell::run(options);
}
