/*
 * Tests SimulatedBus through a fixture whose helpers each hold UsbLockHolder around one bus call:
 * device order and serials with foreign devices present, partial reads that leave the rest queued,
 * one open handle per device, a handle outliving its departed device until its queue drains,
 * chosen call failures and device refusals, and the counting of calls made without the lock.
 */
#include "accessory/simulated_bus.h"

#include <gtest/gtest.h>

#include <cstring>

#include "build_settings.h"
#include "platform/fake_clock.h"
#include "platform/usb_lock.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls the bus as the locked calls do, so no lock violation is counted.
struct SimulatedBusTest : testing::Test {
  std::string Serial(std::uint32_t index) {
    UsbLockHolder hold;
    DeviceStringBuffer buffer = {};
    // On failure this returns the marker "<failed>", which no serial in these tests equals.
    if (bus.DeviceString(index, buffer, SerialNumberOption) != UsbSuccess) return "<failed>";
    return buffer;
  }
  std::uint32_t Count() {
    UsbLockHolder hold;
    // Seeded with 99 so a count left unwritten would not pass as zero.
    std::uint32_t count = 99;
    EXPECT_EQ(bus.DeviceCount(count), UsbSuccess);
    return count;
  }
  UsbHandle Open(std::uint32_t index) {
    UsbLockHolder hold;
    UsbHandle handle = NoDevice;
    return bus.Open(index, handle) == UsbSuccess ? handle : NoDevice;
  }
  UsbStatus Write(UsbHandle handle, const Bytes& bytes) {
    UsbLockHolder hold;
    std::uint32_t written = 0;
    return bus.Write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
  }
  // The queued count, or -1 on failure.
  int Queued(UsbHandle handle) {
    UsbLockHolder hold;
    std::uint32_t queued = 0, status = 0;
    // -1 tells a failed RxQueue from an empty queue, which gives 0.
    return bus.RxQueue(handle, queued, status) == UsbSuccess ? static_cast<int>(queued) : -1;
  }
  std::optional<Bytes> Read(UsbHandle handle, std::uint32_t length) {
    UsbLockHolder hold;
    Bytes buffer(length, 0);
    std::uint32_t got = 0;
    if (bus.Read(handle, buffer.data(), length, got) != UsbSuccess) return std::nullopt;
    // The buffer shrinks to the bytes got, so asking 16 with 4 queued gives 4, and with none an
    // empty result rather than a failure.
    buffer.resize(got);
    return buffer;
  }
  UsbStatus Close(UsbHandle handle) {
    UsbLockHolder hold;
    return bus.Close(handle);
  }

  FakeClock clock{5000};
  SimulatedBus bus{clock};
};

TEST_F(SimulatedBusTest, DevicesKeepTheirOrderAndForeignOnesIgnoreRequests) {
  // Devices are listed in the order added, so index 4 fails; a foreign device accepts a write and
  // queues nothing, but its transcript records it.
  bus.AddForeignDevice("");
  bus.AddForeignDevice("20110");
  bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader));
  bus.AddAccessory();
  EXPECT_EQ(Count(), 4u);
  EXPECT_EQ(Serial(0), "");
  EXPECT_EQ(Serial(1), "20110");
  EXPECT_EQ(Serial(2), "ar5w2~");
  EXPECT_EQ(Serial(3), "2011");
  EXPECT_EQ(Serial(4), "<failed>");

  const UsbHandle foreign = Open(1);
  ASSERT_NE(foreign, NoDevice);
  EXPECT_EQ(Write(foreign, {0x00}), UsbSuccess);
  EXPECT_EQ(Queued(foreign), 0);
  EXPECT_EQ(bus.Device(1).Transcript(), std::vector<Bytes>{{0x00}});
  EXPECT_EQ(bus.LockViolations(), 0u);
}

TEST_F(SimulatedBusTest, ReadTakesUpToTheAskedBytesAndLeavesTheRestQueued) {
  bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0x0506));
  Count();
  const UsbHandle handle = Open(0);
  ASSERT_EQ(Write(handle, {0x00}), UsbSuccess);
  // The information reply is 9 bytes; reading 5 leaves 4 queued.
  EXPECT_EQ(Queued(handle), 9);
  EXPECT_EQ(Read(handle, 5), (Bytes{0x4E, 0x42, 0x01, 0x02, 0x05}));
  EXPECT_EQ(Queued(handle), 4);
  EXPECT_EQ(Read(handle, 16)->size(), 4u);
  EXPECT_EQ(Read(handle, 16), Bytes{});
  // A second open is refused while the handle is open, a second close fails, and after closing the
  // device opens again.
  EXPECT_EQ(Open(0), NoDevice);  // one handle at a time
  EXPECT_EQ(Close(handle), UsbSuccess);
  EXPECT_EQ(Close(handle), UsbFailure);
  EXPECT_NE(Open(0), NoDevice);
}

TEST_F(SimulatedBusTest, AHandleOutlivesItsDeviceOnlyUntilTheQueueIsEmpty) {
  bus.AddAccessory();
  Count();
  const UsbHandle handle = Open(0);
  Bytes packet(32, 0);
  std::memcpy(packet.data(), settings::EnterBootloaderHeader, 6);
  std::memcpy(packet.data() + 6, settings::EnterBootloaderPhrase, 16);
  ASSERT_EQ(Write(handle, packet), UsbSuccess);

  // After the enter-bootloader packet the device is gone: writes fail, but its one-byte reply
  // stays queued across repeated RxQueue calls; once read, RxQueue and Read fail, the count is 0,
  // and Close still succeeds.
  EXPECT_EQ(Write(handle, {0x11, 0x10, 0xB0, 0x00}), UsbFailure);
  EXPECT_EQ(Queued(handle), 1);
  EXPECT_EQ(Queued(handle), 1);
  EXPECT_EQ(Read(handle, 4), Bytes{0x00});
  EXPECT_EQ(Queued(handle), -1);
  EXPECT_EQ(Read(handle, 4), std::nullopt);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(Close(handle), UsbSuccess);

  clock.Advance(500);
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(Serial(0), "ar5w2~");
}

TEST_F(SimulatedBusTest, ChosenCallsAndDeviceRefusalsFail) {
  SimulatedAccessory& device = bus.AddAccessory();
  // With these arguments the second and third RxQueue calls fail while the first and fourth
  // succeed, and all four are counted.
  bus.FailCall(UsbEntryPoint::RxQueue, 2, 2);
  Count();
  const UsbHandle handle = Open(0);
  EXPECT_EQ(Queued(handle), 0);
  EXPECT_EQ(Queued(handle), -1);
  EXPECT_EQ(Queued(handle), -1);
  EXPECT_EQ(Queued(handle), 0);
  EXPECT_EQ(bus.Calls(UsbEntryPoint::RxQueue), 4u);

  device.faults.failFlush = true;
  device.faults.failClose = true;
  {
    UsbLockHolder hold;
    EXPECT_EQ(bus.Flush(handle, 1, 1), UsbFailure);
  }
  // failClose makes Close report failure, yet the device ends up closed.
  EXPECT_EQ(Close(handle), UsbFailure);
  EXPECT_FALSE(device.Opened());  // closed all the same

  device.faults.failSerialFetch = true;
  EXPECT_EQ(Serial(0), "<failed>");
  device.faults.failOpen = true;
  EXPECT_EQ(Open(0), NoDevice);
}

TEST_F(SimulatedBusTest, CallsWithoutTheLockAreCounted) {
  bus.AddAccessory();
  // Two calls without the lock give two violations; the locked Count adds none.
  std::uint32_t count = 0;
  EXPECT_EQ(bus.DeviceCount(count), UsbSuccess);
  DeviceStringBuffer buffer = {};
  bus.DeviceString(0, buffer, SerialNumberOption);
  EXPECT_EQ(bus.LockViolations(), 2u);
  Count();
  EXPECT_EQ(bus.LockViolations(), 2u);
}

}  // namespace
}  // namespace nerova
