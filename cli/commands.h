#pragma once

namespace CLI {
class App;
}

namespace nerova {

// Each command of the nerova tool adds itself to the program's App as a subcommand
// whose callback runs it and leaves its exit status in `status`. Listed in the order
// the help shows them; each in a source file of its own.
void AddUpdateCommand(CLI::App& app, int& status);
void AddDevicesCommand(CLI::App& app, int& status);
void AddEdidCommand(CLI::App& app, int& status);

}  // namespace nerova
