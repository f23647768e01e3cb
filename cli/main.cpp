#include <CLI/CLI.hpp>
#include <iostream>

#include "build_settings.h"
#include "cli/commands.h"

namespace {

// A usage error: what is wrong, then where to look.
std::string UsageFailure(const CLI::App* app, const CLI::Error& error) {
  return std::string(app->get_name()) + ": " + error.what() +
         "\nRun with --help for more information.\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("The command line of the Nerova host tools.", "nerova");
  app.set_version_flag("--version", std::string("nerova ") + nerova::settings::Version,
                       "print the version and exit");
  app.failure_message(UsageFailure);
  // An option given again replaces its earlier value; the commands inherit this.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.footer("`nerova <command> --help` tells a command's options.");
  int status = 0;
  nerova::AddUpdateCommand(app, status);
  nerova::AddDevicesCommand(app, status);
  nerova::AddEdidCommand(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (app.get_subcommands().empty()) {
    std::cerr << app.help();
    return 2;
  }
  return status;
}
