// The test build of the shell: the same run routine over the fixture page set.
// `--automation` lets WebKitWebDriver drive the window.
#include <iostream>
#include <string_view>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  quorvex::shell::RunOptions options{.use_development_server = false, .automation_allowed = false};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") {
      options.automation_allowed = true;
    } else {
      std::cerr << "quorvex-test-shell: unknown option '" << argv[i] << "' (only --automation)\n";
      return 2;
    }
  }
  return quorvex::shell::run(options);
}
