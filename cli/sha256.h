#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nerova {

// The SHA-256 digest of `bytes` in lower-case hex.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace nerova
