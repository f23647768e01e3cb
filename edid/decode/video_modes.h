#pragma once

#include <cstdint>
#include <string_view>

#include "edid/edid_decode.h"

namespace nerova {

// VESA Display Monitor Timings, by id, with the two-byte standard timing code that names
// them (0 for none).
struct DmtTiming {
  int id = 0;
  std::uint16_t standard_code = 0;
  VideoMode mode;
  std::string_view aspect;
};

// CTA-861 video identification codes.
struct VicTiming {
  int vic = 0;
  VideoMode mode;
  std::string_view aspect;
};

const DmtTiming* FindDmt(int id);
// The DMT timing a standard timing's two bytes name, if any.
const DmtTiming* FindDmtByStandardCode(std::uint16_t code);
const VicTiming* FindVic(int vic);

}  // namespace nerova
