#include "edid/edid_transfer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "accessory/simulated_bus.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Progress = std::vector<std::pair<int, int>>;

class EdidTransferTest : public ::testing::Test {
 protected:
  EdidTransferTest() { SerialTagNumber = 2011; }

  SimulatedAccessory& AddAccessory() { return bus.AddAccessory(); }

  EdidProgress Recorder() {
    return [this](int value, int maximum) { progress.emplace_back(value, maximum); };
  }

  FakeClock clock{0, 1};
  SimulatedBus bus{clock};
  RecordingAlerts alerts;
  std::ostringstream debug;
  DeviceLink link{LinkContext{bus, clock, alerts, debug, EdidUtilityProfile}};
  Progress progress;
};

EdidBlock PatternBlock() {
  EdidBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(255 - i);
  return block;
}

TEST_F(EdidTransferTest, ReadFetchesSixteenChunksThenTheStatus) {
  SimulatedAccessory& accessory = AddAccessory();
  for (std::uint8_t address : {0xB0, 0xA0, 0xB2, 0xB4, 0xB6}) {
    accessory.ClearTranscript();
    progress.clear();
    EdidBlock block{};
    EXPECT_EQ(ReadEdid(link, address, block, Recorder()), EdidTransferOutcome::Complete);
    EXPECT_EQ(block, *EdidAt(accessory.State(), address)) << int(address);

    std::vector<Bytes> expected;
    Progress expectedProgress;
    for (int offset = 0; offset < 256; offset += 16) {
      expected.push_back({0x11, 0x10, address, static_cast<std::uint8_t>(offset)});
      expectedProgress.emplace_back(offset, 255);
    }
    expected.push_back({0x02, 0x10, address, 0xF0, 0, 0, 0, 0});
    expectedProgress.emplace_back(0, 0);
    EXPECT_EQ(accessory.Transcript(), expected);
    EXPECT_EQ(progress, expectedProgress);
  }
  EXPECT_EQ(link.handle, NoDevice);
  EXPECT_TRUE(alerts.Boxes().empty());
  EXPECT_EQ(bus.LockViolations(), 0u);
}

TEST_F(EdidTransferTest, ReadOfAnAbsentAccessorySendsNothing) {
  EdidBlock block{};
  EXPECT_EQ(ReadEdid(link, 0xB0, block, Recorder()), EdidTransferOutcome::NotOpened);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(alerts.Boxes().empty());
}

TEST_F(EdidTransferTest, AFailedChunkKeepsTheReplyAreaAndMakesTheReadIncomplete) {
  SimulatedAccessory& accessory = AddAccessory();
  bus.FailCall(UsbEntryPoint::Write, 3);  // the third chunk's request
  EdidBlock block{};
  EXPECT_EQ(ReadEdid(link, 0xB2, block, Recorder()), EdidTransferOutcome::Incomplete);
  EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Error Sending Code"});
  EXPECT_EQ(accessory.Transcript().size(), 16u) << "the rest of the requests still go out";
  const Edid& stored = *EdidAt(accessory.State(), 0xB2);
  EXPECT_TRUE(std::equal(block.begin() + 32, block.begin() + 48, stored.begin() + 16));
  EXPECT_TRUE(std::equal(block.begin() + 48, block.end(), stored.begin() + 48));
}

TEST_F(EdidTransferTest, ASilentAccessoryMakesTheReadIncompleteAfterTheReplyWait) {
  SimulatedAccessory& accessory = AddAccessory();
  accessory.faults.silent = true;
  EdidBlock block;
  block.fill(0x55);
  EXPECT_EQ(ReadEdid(link, 0xB0, block, Recorder()), EdidTransferOutcome::Incomplete);
  EXPECT_EQ(block, EdidBlock{}) << "zeros from the reply area";
  EXPECT_GE(clock.Now(), 17u * 3000u);
  EXPECT_TRUE(alerts.Boxes().empty());
  EXPECT_EQ(progress.back(), std::make_pair(0, 0));
}

TEST_F(EdidTransferTest, ShortRepliesMakeTheReadIncomplete) {
  SimulatedAccessory& accessory = AddAccessory();
  accessory.faults.shortReply = 5;
  EdidBlock block{};
  EXPECT_EQ(ReadEdid(link, 0xB0, block, Recorder()), EdidTransferOutcome::Incomplete);
  const Edid& stored = *EdidAt(accessory.State(), 0xB0);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 5, stored.begin()));
  EXPECT_FALSE(std::equal(block.begin(), block.end(), stored.begin()));
}

TEST_F(EdidTransferTest, WriteSendsThirtyTwoPacedRequests) {
  clock.SetStepPerReading(0);
  SimulatedAccessory& accessory = AddAccessory();
  const EdidBlock block = PatternBlock();  // checksums wrong: sent as they are
  EXPECT_EQ(WriteEdid(link, 0xB4, block, Recorder()), EdidTransferOutcome::Complete);

  std::vector<Bytes> expected;
  Progress expectedProgress;
  for (int i = 0; i < 32; ++i) {
    Bytes request{0x10, 0x0C, 0xB4, static_cast<std::uint8_t>(8 * i)};
    request.insert(request.end(), block.begin() + 8 * i, block.begin() + 8 * i + 8);
    expected.push_back(request);
    expectedProgress.emplace_back(i, 32);
  }
  expectedProgress.emplace_back(0, 0);
  EXPECT_EQ(accessory.Transcript(), expected);
  EXPECT_EQ(progress, expectedProgress);
  EXPECT_EQ(*EdidAt(accessory.State(), 0xB4), block);
  EXPECT_EQ(clock.Now(), 32u * EdidWritePacingMs);
  EXPECT_EQ(link.handle, NoDevice);
}

TEST_F(EdidTransferTest, WriteOutcomes) {
  EXPECT_EQ(WriteEdid(link, 0xB2, PatternBlock(), Recorder()), EdidTransferOutcome::NotOpened);
  EXPECT_TRUE(progress.empty());

  SimulatedAccessory& accessory = AddAccessory();
  accessory.faults.silent = true;
  EXPECT_EQ(WriteEdid(link, 0xB2, PatternBlock(), Recorder()), EdidTransferOutcome::Incomplete);
  EXPECT_EQ(accessory.Transcript().size(), 32u);

  accessory.faults.silent = false;
  bus.FailCall(UsbEntryPoint::Read, bus.Calls(UsbEntryPoint::Read) + 5);
  EXPECT_EQ(WriteEdid(link, 0xB2, PatternBlock(), Recorder()), EdidTransferOutcome::Incomplete);
  EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Error Reading Data"});
}

}  // namespace
}  // namespace nerova
