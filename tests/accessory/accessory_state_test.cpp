/*
 * Checks the accessory state model from four sides: a freshly made state is a sealed application
 * whose EDIDs are checksummed and all different; an empty application leaves its pages erased and
 * unsealed; each device code maps to its own last flash page; and the serialized bytes round-trip
 * every field while any spoiled copy of them is refused by the parser.
 */
#include "accessory/accessory_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "accessory/default_edids.h"
#include "build_settings.h"

namespace nerova {
namespace {

TEST(AccessoryState, NewAccessoryHoldsASealedApplicationAndValidDistinctEdids) {
  const AccessoryState state = MakeAccessoryState();
  EXPECT_EQ(state.mode, AccessoryMode::Application);
  EXPECT_EQ(state.deviceCode, 0x84);
  EXPECT_TRUE(HasValidSignature(state));
  EXPECT_EQ(StoredApplicationVersion(state), 0x0100);
  // Version high, low, signature low, high at the end of page 124.
  EXPECT_EQ(state.flash[124 * 512 + 508], 0x01);
  // Page 124 is the last page for device code 0x84 (see LastPageByDeviceCode); it starts at 124 *
  // 512 = 63488, so the two signature bytes are 63998 and 63999, the final bytes of the page.
  EXPECT_EQ(state.flash[124 * 512 + 510], settings::ValidationSignature & 0xFF);
  EXPECT_EQ(state.flash[124 * 512 + 511], settings::ValidationSignature >> 8);

  std::set<Edid> distinct;
  for (const Edid& edid : state.edids) {
    // Each EDID is two 128-byte blocks, and the last byte of each block must equal EdidBlockSum of
    // that block.
    EXPECT_EQ(edid[127], EdidBlockSum(edid.data()));
    EXPECT_EQ(edid[255], EdidBlockSum(edid.data() + 128));
    EXPECT_EQ(edid[0], 0x00);
    EXPECT_EQ(edid[1], 0xFF);
    distinct.insert(edid);
  }
  // The set drops duplicates, so its size reaches EdidSlots only if no two slots hold the same
  // EDID.
  EXPECT_EQ(distinct.size(), EdidSlots);
}

TEST(AccessoryState, EmptyApplicationIsErasedAndUnsealed) {
  // Version 0xFFFF is the erased value, so no version is stored and no signature is valid; byte 9
  // * 512 opens page 9, the first page the bootloader may erase, and still reads 0xFF.
  const AccessoryState state = MakeAccessoryState(AccessoryMode::Bootloader, 0x81, 0xFFFF);
  EXPECT_EQ(StoredApplicationVersion(state), 0xFFFF);
  EXPECT_FALSE(HasValidSignature(state));
  EXPECT_EQ(state.flash[9 * 512], 0xFF);
}

TEST(AccessoryState, LastPageByDeviceCode) {
  EXPECT_EQ(AccessoryLastPage(0x81), 29);
  EXPECT_EQ(AccessoryLastPage(0x82), 29);
  EXPECT_EQ(AccessoryLastPage(0x83), 62);
  EXPECT_EQ(AccessoryLastPage(0x84), 124);
  // 0x81 and 0x82 share a last page, so the page does not follow from the code by arithmetic.
  EXPECT_EQ(AccessoryLastPage(0x85), 125);
}

TEST(AccessoryStateBytes, RoundTripKeepsEveryField) {
  AccessoryState state = MakeAccessoryState(AccessoryMode::Bootloader, 0x83, 0x0207);
  // Values that MakeAccessoryState would not produce, so equality after parsing proves each field
  // was carried through the bytes.
  state.edidReadErrors = 3;
  state.edidReadings = 250;
  state.flash[0x1234] = 0x42;
  state.edids[4][17] = 0x99;

  const std::vector<std::uint8_t> bytes = SerializeAccessoryState(state);
  ASSERT_EQ(bytes.size(), StateBytesSize);
  EXPECT_EQ(bytes[0], 'N');
  EXPECT_EQ(bytes[4], StateFormatVersion);
  const std::optional<AccessoryState> parsed = ParseAccessoryState(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, state);
}

TEST(AccessoryStateBytes, MalformedBytesAreRejected) {
  const std::vector<std::uint8_t> good = SerializeAccessoryState(MakeAccessoryState());
  // Nine header bytes come before the flash image, so this is the first byte after the flash; with
  // each record being one address byte and 256 EDID bytes, size - 257 is the last slot's address.
  const std::size_t firstAddress = 9 + AccessoryFlashSize;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"truncated", [](auto& b) { b.pop_back(); }},
      {"trailing byte", [](auto& b) { b.push_back(0); }},
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"format version", [](auto& b) { b[4] = 2; }},
      {"mode", [](auto& b) { b[5] = 2; }},
      {"first address", [=](auto& b) { b[firstAddress] = 0xA0; }},
      {"last address", [](auto& b) { b[b.size() - 257] = 0xB8; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    // Each case spoils its own copy of the good bytes, and the final check shows the untouched
    // bytes parse, so each rejection comes from its spoil alone.
    c.spoil(bytes);
    EXPECT_FALSE(ParseAccessoryState(bytes).has_value()) << c.what;
  }
  EXPECT_TRUE(ParseAccessoryState(good).has_value());
}

}  // namespace
}  // namespace nerova
