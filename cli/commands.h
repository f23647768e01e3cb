#pragma once

#include <span>
#include <string_view>

namespace nerova {

// One command of the nerova tool: `nerova <name> <arguments>`. Returns the exit
// status.
struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(std::span<const std::string_view> arguments);
};

// Every command, in the order the help lists them.
std::span<const Command> Commands();

// The commands, each in a source file of its own.
int UpdateCommand(std::span<const std::string_view> arguments);
int DevicesCommand(std::span<const std::string_view> arguments);

}  // namespace nerova
