#pragma once

#include <optional>
#include <string>

#include "accessory/accessory_state.h"

namespace nerova {

// Where nerova-sim keeps the state of the device named `name` unless told:
// $XDG_STATE_HOME/nerova/<name>.state, or ~/.local/state/nerova/<name>.state.
// Empty when neither variable is set.
std::string DefaultStateFilePath(const std::string& name);

// The state stored at path; a factory-fresh accessory when there is no file yet;
// nothing (with the reason) when the file cannot be read or is not a state file.
std::optional<AccessoryState> LoadStateFile(const std::string& path, std::string& reason);

// Writes the state to a temporary file beside path and renames it over path, so the
// file always holds one whole state. Creates the file's folder (mode 0700) if needed.
bool SaveStateFile(const std::string& path, const AccessoryState& state, std::string& reason);

}  // namespace nerova
