#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edid/edid_block.h"

namespace nerova {

// Exit statuses of the EDID commands.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;  // the device failed or was not found, or they differ
inline constexpr int ExitUsage = 2;    // usage or input error

// The EDID in the file at `path`, in any form ParseEdidInput reads; nothing after
// telling on standard error, named after `command`, why not (with the line and
// column of a text that could not be read).
std::optional<std::vector<std::uint8_t>> LoadEdidFile(const std::string& path,
                                                      std::string_view command);

// As LoadEdidFile, in the form a slot holds.
std::optional<EdidBlock> LoadSlotFile(const std::string& path, std::string_view command);

// Replaces the file at `path` with `bytes` as a whole: written to a temporary file in
// the same folder, then renamed over it. False, with `reason`, when it could not be.
bool SaveFile(const std::string& path, std::string_view bytes, std::string& reason);

// The bytes as a string, for SaveFile and the standard output.
std::string_view AsText(std::span<const std::uint8_t> bytes);

}  // namespace nerova
