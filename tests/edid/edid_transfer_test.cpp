/*
 * Checks ReadEdid and WriteEdid against a simulated bus. Each test builds a TransferRig whose
 * DeviceLink reaches the bus through a tapped USB layer, runs one transfer, and then checks four
 * things: the requests the accessory logged, the progress pairs the callback got, the alert texts,
 * and that the link's handle is back at NoDevice. The stop tests are tables of StopCase entries.
 * Each entry's arrange function plants a fault after the accessory is added and before the
 * transfer, and the entry says how many requests must reach the accessory and which alerts must
 * appear. A read is sixteen 16-byte chunk requests plus one status request; a write is thirty-two
 * 8-byte requests.
 */
#include "edid/edid_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "accessory/simulated_bus.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "tests/support/tapped_usb_library.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Progress = std::vector<std::pair<int, int>>;

// A link to a simulated bus whose writes a test may watch.
struct TransferRig {
  // Sets the global SerialTagNumber to 2011 in every rig, so no test depends on what an earlier
  // test left in it.
  TransferRig() { SerialTagNumber = 2011; }

  // Captures this, so the rig must outlive any transfer that holds the callback. Each call appends
  // one (value, maximum) pair in arrival order.
  EdidProgress Recorder() {
    return [this](int value, int maximum) { progress.emplace_back(value, maximum); };
  }

  // The second argument is the step per reading. The write test sets it to 0 so that clock.Now()
  // moves only by the waits between requests.
  FakeClock clock{0, 1};
  SimulatedBus bus{clock};
  TappedUsbLibrary usb{bus};
  RecordingAlerts alerts;
  std::ostringstream debug;
  // Members are built in declaration order, so the clock, bus, USB layer, alerts and debug stream
  // all exist before the link takes them.
  DeviceLink link{LinkContext{usb, clock, alerts, debug, EdidUtilityProfile}};
  Progress progress;
};

// Inherits the rig protectedly, so test bodies use bus, link, alerts and progress by bare name.
class EdidTransferTest : public ::testing::Test, protected TransferRig {
 protected:
  SimulatedAccessory& AddAccessory() { return bus.AddAccessory(); }
};

// A fault that makes a transfer stop, and what went out before it did.
struct StopCase {
  const char* name;
  // Runs on the fresh rig and accessory before the transfer starts, so any call count it reads or
  // sets counts from that moment.
  std::function<void(TransferRig&, SimulatedAccessory&)> arrange;
  std::size_t requestsSeen;  // by the accessory
  std::vector<std::string> warnings;
  std::size_t chunksKept = 0;  // reads: the chunks the block took before the stop
};

// Byte i holds 255 - i, so every byte differs and a chunk written at the wrong offset would show.
// No checksum is fixed up.
EdidBlock PatternBlock() {
  EdidBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(255 - i);
  return block;
}

TEST_F(EdidTransferTest, ReadFetchesSixteenChunksThenTheStatus) {
  SimulatedAccessory& accessory = AddAccessory();
  // Covers all five addresses on one accessory. Transcript and progress are cleared each pass, so
  // each pass sees only its own read.
  for (std::uint8_t address : {0xB0, 0xA0, 0xB2, 0xB4, 0xB6}) {
    accessory.ClearTranscript();
    progress.clear();
    EdidBlock block{};
    EXPECT_EQ(ReadEdid(link, address, block, Recorder()), EdidTransferOutcome::Complete);
    EXPECT_EQ(block, *EdidAt(accessory.State(), address)) << int(address);

    std::vector<Bytes> expected;
    Progress expectedProgress;
    // Offsets 0, 16, …, 240 give sixteen 4-byte requests, and each reports (offset, 255). After
    // the 8-byte status request comes the closing (0, 0).
    for (int offset = 0; offset < 256; offset += 16) {
      expected.push_back({0x11, 0x10, address, static_cast<std::uint8_t>(offset)});
      expectedProgress.emplace_back(offset, 255);
    }
    expected.push_back({0x02, 0x10, address, 0xF0, 0, 0, 0, 0});
    expectedProgress.emplace_back(0, 0);
    EXPECT_EQ(accessory.Transcript(), expected);
    EXPECT_EQ(progress, expectedProgress);
  }
  // After a complete read the link is closed again, with no alert box and no bus lock misuse.
  EXPECT_EQ(link.handle, NoDevice);
  EXPECT_TRUE(alerts.Boxes().empty());
  EXPECT_EQ(bus.LockViolations(), 0u);
}

// With no accessory on the bus the read returns NotOpened before any progress is reported and
// without a box.
TEST_F(EdidTransferTest, ReadOfAnAbsentAccessorySendsNothing) {
  EdidBlock block{};
  EXPECT_EQ(ReadEdid(link, 0xB0, block, Recorder()), EdidTransferOutcome::NotOpened);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(alerts.Boxes().empty());
}

TEST(EdidTransferStopTest, AReadStopsAtTheFirstChunkNotAnsweredInFull) {
  const StopCase cases[] = {
      {"third request not sent",
       [](TransferRig& r, SimulatedAccessory&) { r.bus.FailCall(UsbEntryPoint::Write, 3); }, 2,
       {"Error Sending Code"}, 2},
      {"second reply not read",
       [](TransferRig& r, SimulatedAccessory&) {
         // Counts from the reads already made, so the fault hits the second read of the transfer.
         // One full chunk is kept and two requests were sent.
         r.bus.FailCall(UsbEntryPoint::Read, r.bus.Calls(UsbEntryPoint::Read) + 2);
       },
       2, {"Error Reading Data"}, 1},
      {"silent", [](TransferRig&, SimulatedAccessory& a) { a.faults.silent = true; }, 1, {}},
      {"short replies", [](TransferRig&, SimulatedAccessory& a) { a.faults.shortReply = 5; }, 1,
       {}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig r;
    SimulatedAccessory& accessory = r.bus.AddAccessory();
    c.arrange(r, accessory);
    // Filled with 0x55 so that bytes the read never reached can be told apart from copied ones.
    EdidBlock block;
    block.fill(0x55);
    EXPECT_EQ(ReadEdid(r.link, 0xB2, block, r.Recorder()), EdidTransferOutcome::Incomplete);
    EXPECT_EQ(accessory.Transcript().size(), c.requestsSeen);
    EXPECT_EQ(r.alerts.Texts(), c.warnings);
    EXPECT_EQ(r.link.handle, NoDevice);
    EXPECT_FALSE(accessory.Opened());
    // Even a stopped transfer ends by reporting (0, 0).
    EXPECT_EQ(r.progress.back(), std::make_pair(0, 0));
    // The chunks read in full before the stop, and the rest as they were.
    const std::size_t kept = 16 * c.chunksKept;
    // For example, "third request not sent" keeps 2 chunks, so bytes 0–31 must match the stored
    // EDID and bytes 32–255 must still be 0x55.
    const Edid& stored = *EdidAt(accessory.State(), 0xB2);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + kept, stored.begin()));
    EXPECT_TRUE(std::all_of(block.begin() + kept, block.end(), [](auto b) { return b == 0x55; }));
  }
}

// Whether the status request is sent or answered, the read still returns Complete with the full
// block. A failed send still raises its alert.
TEST(EdidTransferStopTest, TheStatusReplyDoesNotDecideTheRead) {
  constexpr std::uint8_t StatusOpcode = 0x02;
  const StopCase cases[] = {
      {"status not sent",
       [](TransferRig& r, SimulatedAccessory&) { r.bus.FailCall(UsbEntryPoint::Write, 17); }, 16,
       {"Error Sending Code"}},
      {"status reply missing",
       [](TransferRig&, SimulatedAccessory& a) {
         // Holds back the 17th reply from this point, the status reply, by 60'000 clock steps. All
         // sixteen chunk replies arrive on time.
         a.faults.lateReply = LateReply{a.Counters().replies + 17, 60'000};
       },
       17, {}},
      {"status reply short",
       [](TransferRig& r, SimulatedAccessory& a) {
         // Arms a short reply only when the status request is written, so chunk replies stay
         // whole. Returning true lets every write go ahead.
         r.usb.beforeWrite = [&a](std::span<const std::uint8_t> request) {
           if (request[0] == StatusOpcode) a.faults.shortReply = 4;
           return true;
         };
       },
       17, {}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig r;
    SimulatedAccessory& accessory = r.bus.AddAccessory();
    c.arrange(r, accessory);
    EdidBlock block{};
    EXPECT_EQ(ReadEdid(r.link, 0xB4, block, r.Recorder()), EdidTransferOutcome::Complete);
    EXPECT_EQ(block, *EdidAt(accessory.State(), 0xB4));
    EXPECT_EQ(accessory.Transcript().size(), c.requestsSeen);
    EXPECT_EQ(r.alerts.Texts(), c.warnings);
    EXPECT_EQ(r.link.handle, NoDevice);
  }
}

TEST_F(EdidTransferTest, WriteSendsThirtyTwoPacedRequests) {
  // With the clock frozen between readings, only the pacing waits move it, which the elapsed time
  // check relies on.
  clock.SetStepPerReading(0);
  SimulatedAccessory& accessory = AddAccessory();
  const EdidBlock block = PatternBlock();  // checksums wrong: sent as they are
  EXPECT_EQ(WriteEdid(link, 0xB4, block, Recorder()), EdidTransferOutcome::Complete);

  std::vector<Bytes> expected;
  Progress expectedProgress;
  for (int i = 0; i < 32; ++i) {
    // Each request is 12 bytes: four header bytes ending in offset 8·i, then block bytes 8·i to
    // 8·i+7. For example, i = 3 carries bytes 24–31.
    Bytes request{0x10, 0x0C, 0xB4, static_cast<std::uint8_t>(8 * i)};
    request.insert(request.end(), block.begin() + 8 * i, block.begin() + 8 * i + 8);
    expected.push_back(request);
    // Progress counts requests from 0 to 31 against a maximum of 32, then (0, 0) closes.
    expectedProgress.emplace_back(i, 32);
  }
  expectedProgress.emplace_back(0, 0);
  EXPECT_EQ(accessory.Transcript(), expected);
  EXPECT_EQ(progress, expectedProgress);
  EXPECT_EQ(*EdidAt(accessory.State(), 0xB4), block);
  // Exactly one EdidWritePacingMs wait per request and no others.
  EXPECT_EQ(clock.Now(), 32u * EdidWritePacingMs);
  EXPECT_EQ(link.handle, NoDevice);
}

TEST_F(EdidTransferTest, WriteOfAnAbsentAccessorySendsNothing) {
  EXPECT_EQ(WriteEdid(link, 0xB2, PatternBlock(), Recorder()), EdidTransferOutcome::NotOpened);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(alerts.Boxes().empty());
}

// As with reads, the outcome is Incomplete, the link is closed and progress ends at (0, 0). The
// number of requests seen shows where the write stopped.
TEST(EdidTransferStopTest, AWriteStopsAtTheFirstRequestNotAnswered) {
  const StopCase cases[] = {
      {"fourth request not sent",
       [](TransferRig& r, SimulatedAccessory&) { r.bus.FailCall(UsbEntryPoint::Write, 4); }, 3,
       {"Error Sending Code"}},
      {"fifth reply not read",
       [](TransferRig& r, SimulatedAccessory&) {
         // Offset by the reads already made, so the fifth request's reply fails after all five
         // requests have gone out.
         r.bus.FailCall(UsbEntryPoint::Read, r.bus.Calls(UsbEntryPoint::Read) + 5);
       },
       5, {"Error Reading Data"}},
      {"silent", [](TransferRig&, SimulatedAccessory& a) { a.faults.silent = true; }, 1, {}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig r;
    SimulatedAccessory& accessory = r.bus.AddAccessory();
    c.arrange(r, accessory);
    EXPECT_EQ(WriteEdid(r.link, 0xB2, PatternBlock(), r.Recorder()),
              EdidTransferOutcome::Incomplete);
    EXPECT_EQ(accessory.Transcript().size(), c.requestsSeen);
    EXPECT_EQ(r.alerts.Texts(), c.warnings);
    EXPECT_EQ(r.link.handle, NoDevice);
    EXPECT_FALSE(accessory.Opened());
    EXPECT_EQ(r.progress.back(), std::make_pair(0, 0));
  }
}

}  // namespace
}  // namespace nerova
