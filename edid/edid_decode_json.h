#pragma once

#include <nlohmann/json.hpp>

#include "edid/edid_decode.h"

// The JSON form of a DecodedEdid for scripts; README.md ("EDID JSON keys") lists the keys.
nlohmann::ordered_json EdidDecodeJson(const nerova::DecodedEdid& edid);
