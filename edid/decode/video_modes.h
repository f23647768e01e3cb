#pragma once

#include <string_view>

#include "edid/edid_decode.h"

namespace nerova {

// VESA Display Monitor Timings, by id.
struct DmtTiming {
  int id = 0;
  VideoMode mode;
  std::string_view aspect;
  bool reduced_blanking = false;
};

// CTA-861 video identification codes.
struct VicTiming {
  int vic = 0;
  VideoMode mode;
  std::string_view aspect;
};

const DmtTiming* FindDmt(int id);
// The DMT timing a standard timing names: same size and nominal refresh rate, the one with
// normal blanking when there are both.
const DmtTiming* FindDmt(int width, int height, int refresh_hz);
const VicTiming* FindVic(int vic);

}  // namespace nerova
