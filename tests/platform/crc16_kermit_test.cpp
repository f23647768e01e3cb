/*
 * Checks Crc16Kermit on the nine ASCII digits 1 to 9, which must give 0x2189, and on an empty
 * span, which must give zero.
 */
#include "platform/crc16_kermit.h"

#include <gtest/gtest.h>

namespace nerova {
namespace {

TEST(Crc16Kermit, GivesThePublishedCheckValue) {
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16Kermit(check), 0x2189);
  EXPECT_EQ(Crc16Kermit(std::span(check, 0)), 0x0000);
}

}  // namespace
}  // namespace nerova
