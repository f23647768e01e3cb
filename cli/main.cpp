#include <iostream>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: nerova <command> [options]\n\ncommands:\n";
  for (const nerova::Command& command : nerova::Commands()) {
    out << "  " << command.name << std::string(12 - command.name.size(), ' ')
        << command.summary << '\n';
  }
  out << "\n`nerova <command> --help` tells a command's options.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  for (const nerova::Command& command : nerova::Commands()) {
    if (command.name == arguments[0]) {
      return command.run(std::span(arguments).subspan(1));
    }
  }
  std::cerr << "nerova: unknown command '" << arguments[0] << "'\n\n";
  PrintUsage(std::cerr);
  return 2;
}
