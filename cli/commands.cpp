/*
 * Keeps the tool's commands in a static table of name, help line and function, returned as a span.
 */
#include "cli/commands.h"

namespace nerova {

std::span<const Command> Commands() {
  static constexpr Command commands[] = {
      {"update", "update the accessory's firmware", UpdateCommand},
      {"devices", "list the devices the tools see and their modes", DevicesCommand},
  };
  return commands;
}

}  // namespace nerova
