/*
 * Builds Intel HEX text for the image tests: whole records with checksums, the end-of-file record,
 * and the stored form that the loaders take as input. Tests join the records with their own line
 * ends, then pass the plain text through StoredForm before loading it.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fwupdate/image/text_substitution.h"

namespace nerova::testing {

// One Intel HEX record with its correct checksum, without a line end.
inline std::string HexRecord(std::uint8_t type, unsigned address,
                             const std::vector<std::uint8_t>& data) {
  // The header bytes are the byte count, the address's high and low bytes, then the type, so only
  // the low 16 bits of the address are kept.
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), type};
  body.insert(body.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  std::string text = ":";
  char pair[3];
  for (std::uint8_t byte : body) {
    // The checksum adds up every header and data byte modulo 256.
    sum = static_cast<std::uint8_t>(sum + byte);
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  // The checksum is the two's complement of that sum, so every byte plus the checksum totals zero;
  // for the end record 00+00+00+01 is 1, giving FF.
  std::snprintf(pair, sizeof pair, "%02X", static_cast<std::uint8_t>(-sum));
  return text + pair;
}

inline std::string DataRecord(unsigned address, const std::vector<std::uint8_t>& data) {
  return HexRecord(0x00, address, data);
}

inline const std::string EndRecord = ":00000001FF";

// The stored form of plain Intel HEX text.
inline std::string StoredForm(const std::string& plain) {
  std::string stored;
  // Each character indexes StoreTable through unsigned char, so characters above 0x7F do not give
  // a negative index.
  for (char c : plain) stored += StoreTable[static_cast<unsigned char>(c)];
  return stored;
}

}  // namespace nerova::testing
