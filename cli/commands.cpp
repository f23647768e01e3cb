#include "cli/commands.h"

namespace nerova {

std::span<const Command> Commands() {
  static constexpr Command commands[] = {
      {"update", "update the accessory's firmware", UpdateCommand},
  };
  return commands;
}

}  // namespace nerova
