/*
 * Drives an accessory in application mode through AccessoryDriver: only the exact enter-bootloader
 * packet makes it answer one byte, leave the bus and return 500 ms later as the bootloader; a
 * packet off by one bit is ignored and counted; EDID reads give the 16 bytes from an offset, with
 * 0xFF bytes for an absent address; and EDID writes change only the custom slots.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "accessory_driver.h"
#include "build_settings.h"
#include "devlink/serial_tags.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EnterBootloaderBytes() {
  // Layout: header in bytes 0..5, phrase in 6..21, zeros in 22..31.
  Bytes packet(32, 0);
  std::memcpy(packet.data(), settings::EnterBootloaderHeader, 6);
  std::memcpy(packet.data() + 6, settings::EnterBootloaderPhrase, 16);
  return packet;
}

Bytes EdidWrite(std::uint8_t address, std::uint8_t offset, std::uint8_t fill) {
  // 0x0C equals the request's total size: four leading bytes plus the eight fill bytes.
  Bytes request = {0x10, 0x0C, address, offset};
  request.insert(request.end(), 8, fill);
  return request;
}

TEST(ApplicationMode, EnterBootloaderAnswersOneByteLeavesAndComesBackAsBootloader) {
  AccessoryDriver driver;
  EXPECT_EQ(driver.device.Serial(), "2011");
  EXPECT_EQ(driver.Send(EnterBootloaderBytes()), Bytes{0x00});
  EXPECT_FALSE(driver.device.OnBus());
  EXPECT_FALSE(driver.device.Opened());
  // Advancing 499 ms and then 1 ms pins the return to exactly 500 ms.
  driver.clock.Advance(499);
  EXPECT_FALSE(driver.device.OnBus());
  driver.clock.Advance(1);
  EXPECT_TRUE(driver.device.OnBus());
  EXPECT_EQ(driver.device.Mode(), AccessoryMode::Bootloader);
  EXPECT_EQ(driver.device.Serial(), BootloaderSerial);
}

TEST(ApplicationMode, PacketsThatDifferInAnyByteAreIgnored) {
  // These positions are the first and last byte of the header, of the phrase and of the zero
  // padding, so every region of the packet must match.
  for (std::size_t at : {0u, 5u, 6u, 21u, 22u, 31u}) {
    AccessoryDriver driver;
    Bytes packet = EnterBootloaderBytes();
    packet[at] ^= 0x01;
    EXPECT_TRUE(driver.Send(packet).empty()) << at;
    EXPECT_TRUE(driver.device.OnBus()) << at;
    EXPECT_EQ(driver.device.Counters().ignoredRequests, 1u) << at;
  }
}

TEST(ApplicationMode, EdidReadsGiveSixteenBytesFromTheOffset) {
  AccessoryDriver driver;
  for (std::size_t slot = 0; slot < EdidSlots; ++slot) {
    const Edid& edid = driver.device.State().edids[slot];
    // Offset 0xF0 plus 16 bytes ends at 0x100, so the read takes exactly the last 16 bytes of the
    // 256-byte EDID.
    const Bytes reply = driver.Send({0x11, 0x10, EdidAddresses[slot], 0xF0});
    EXPECT_EQ(reply, Bytes(edid.begin() + 0xF0, edid.end())) << int(EdidAddresses[slot]);
  }
  EXPECT_EQ(driver.Send({0x02, 0x10, 0xB0, 0xF0, 0, 0, 0, 0}),
            (Bytes{0, 5, 0xB0, 0, 0, 0, 0, 0, 0, 0}));
  // An address the accessory lacks is a read error.
  EXPECT_EQ(driver.Send({0x11, 0x10, 0xB8, 0x00}), Bytes(16, 0xFF));
  // The same request for the absent address starts with 1 instead of 0.
  EXPECT_EQ(driver.Send({0x02, 0x10, 0xB8, 0xF0, 0, 0, 0, 0})[0], 1);
}

TEST(ApplicationMode, EdidWritesReachOnlyTheCustomSlots) {
  struct Case {
    std::uint8_t address;
    std::uint8_t reply;
    bool stored;
  };
  // 0xB0 and 0xA0 are read-only, 0xB2 to 0xB6 writable, and 0xB8 absent; only the writable ones
  // change the state.
  const Case cases[] = {{0xB0, StatusEdidReadOnly, false}, {0xA0, StatusEdidReadOnly, false},
                        {0xB2, StatusOk, true},           {0xB4, StatusOk, true},
                        {0xB6, StatusOk, true},           {0xB8, StatusNoSuchEdid, false}};
  for (const Case& c : cases) {
    AccessoryDriver driver;
    AccessoryState before = driver.device.State();
    EXPECT_EQ(driver.Send(EdidWrite(c.address, 0xF8, 0x3C)), Bytes{c.reply}) << int(c.address);
    if (c.stored) {
      const Edid& edid = *EdidAt(driver.device.State(), c.address);
      EXPECT_EQ(Bytes(edid.begin() + 0xF8, edid.end()), Bytes(8, 0x3C));
      // Byte 0xF7, just before the written range, is unchanged, so the write starts exactly at the
      // offset.
      EXPECT_EQ(edid[0xF7], EdidAt(before, c.address)->at(0xF7));
    } else {
      EXPECT_EQ(driver.device.State(), before) << int(c.address);
    }
  }
}

}  // namespace
}  // namespace nerova
