// quorvex-server: the product's web server. See `quorvex-server --help`.
#include <curl/curl.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/admin_commands.hpp"
#include "cli/command_line.hpp"
#include "cli/serve_command.hpp"
#include "cli/settings_from_options.hpp"

namespace {

// Turns the outcome into the exit status: 2 for a command line that can't be parsed, 1 for an
// exception from the command, otherwise what the command itself returned.
int run(const std::vector<std::string>& arguments) {
  using namespace quorvex::server;
  CommandLine command;
  try {
    command = parse_command_line(arguments);
  } catch (const UsageError& error) {
    std::cerr << "quorvex-server: " << error.what() << "\n";
    return 2;
  }
  try {
    switch (command.kind) {
      case CommandLine::Kind::help:
        std::cout << kHelpText;
        return 0;
      case CommandLine::Kind::serve:
        return run_serve(settings_for_serve(command.serve), std::cout);
      case CommandLine::Kind::admin:
        return run_admin(command.admin, settings_for_admin(command.admin), std::cout, std::cerr);
    }
  } catch (const std::exception& error) {
    std::cerr << "quorvex-server: " << error.what() << "\n";
  }
  // Reached after a caught exception, and also if command.kind matches no case above.
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quorvex::server::block_stop_signals();
  // A peer that goes away mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);
  // Done once, before run() can start threads that use libcurl, since global set-up is not
  // thread-safe in every libcurl build.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::cerr << "quorvex-server: libcurl could not be initialised\n";
    return 1;
  }
  const int status = run(std::vector<std::string>(argv + 1, argv + argc));
  // run() reports std::exception failures as a status instead of letting them through, so this
  // clean-up follows them too.
  curl_global_cleanup();
  return status;
}
