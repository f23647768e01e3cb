/*
 * Checks that FakeClock advances by its step on each Ticks reading and wraps past 32 bits, and
 * that Sleep adds to the time Now reports.
 */
#include "platform/fake_clock.h"

#include <gtest/gtest.h>

namespace nerova {
namespace {

TEST(FakeClock, StepsOnEveryReadingAndWrapsAt32Bits) {
  FakeClock clock(0xFFFFFFF0u, 10);
  EXPECT_EQ(clock.Ticks(), 0xFFFFFFF0u);
  EXPECT_EQ(clock.Ticks(), 0xFFFFFFFAu);
  // 0xFFFFFFFA plus the step of 10 passes 2^32 and wraps to 4.
  EXPECT_EQ(clock.Ticks(), 0x00000004u);
  clock.Sleep(2000);
  // The third reading left the clock at 4 plus 10, or 0x0E, and Sleep adds its 2000 to that.
  EXPECT_EQ(clock.Now(), 0x0000000Eu + 2000);
}

}  // namespace
}  // namespace nerova
