/*
 * Checks that a UsbLockHolder makes the lock count as held only on its own thread and only inside
 * its scope, and that UsbLockReady follows InitializeUsbLock and DeleteUsbLock.
 */
#include "platform/usb_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nerova {
namespace {

TEST(UsbLock, IsHeldOnlyByTheHoldingThreadAndOnlyWhileHeld) {
  EXPECT_FALSE(UsbLockHeldHere());
  // Starts true, so the check after the join passes only if the other thread really wrote false.
  std::atomic<bool> otherSawItHeld{true};
  {
    UsbLockHolder hold;
    EXPECT_TRUE(UsbLockHeldHere());
    std::thread other([&] { otherSawItHeld = UsbLockHeldHere(); });
    other.join();
  }
  EXPECT_FALSE(otherSawItHeld);
  EXPECT_FALSE(UsbLockHeldHere());
}

TEST(UsbLock, ReadinessFollowsInitializeAndDelete) {
  InitializeUsbLock();
  EXPECT_TRUE(UsbLockReady());
  DeleteUsbLock();
  EXPECT_FALSE(UsbLockReady());
}

}  // namespace
}  // namespace nerova
