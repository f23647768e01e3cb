/*
 * Exercises Exchange, which writes one request over an open DeviceLink, waits on the receive
 * queue, and reads a reply of the given length. Each test opens device 0 of a simulated bootloader
 * through OpenBootloader, injects faults into the device or bus, and checks the outcome (Replied,
 * NoReply or Failed), the reply area, the warning boxes, and what remains queued. Reply bytes that
 * arrive too late are counted in link.lateReplyBytes and dropped by a later exchange before it
 * reads. Waiting runs on a fake clock that moves 1 ms per reading, so poll counts and elapsed
 * times are exact, and UsbLock is held only around each bus call.
 */
#include "devlink/exchange.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "link_fixture.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// The settings of the information request, of the status commands and of the
// enter-bootloader packet in the updaters, and of an EDID request in edidutil.
constexpr ExchangeSettings InfoSettings{9, 100, InvalidHandleWarning | SendWarning | ReadWarning,
                                        true, true};
// The second field is the wait in milliseconds, matched against each profile's replyWaitMs below;
// the third selects which failures show a box. For example, without QueueWarning, InfoSettings
// shows nothing for a failed queue check.
constexpr ExchangeSettings StatusSettings{1, 100, 0, false, true};
constexpr ExchangeSettings EnterBootloaderSettings{1, 100, QueueWarning, false, false};
constexpr ExchangeSettings EdidSettings{1, 3000, AllExchangeWarnings, false, true};

// The nine bytes the bootloader built by OpenBootloader sends in answer to request 0x00, used as
// the expected full reply.
const Bytes InfoReply = {0x4E, 0x42, 0x01, 0x02, 0x05, 0x06, 0xFF, 0xFF, 0x84};

// An open bootloader whose application version is 0x0506 and flash unsealed.
struct OpenBootloader : LinkFixture {
  // The device is set up with its signature first and then opened at position 0; these direct bus
  // calls are made with UsbLock held, as in Remaining.
  explicit OpenBootloader(const LinkProfile& profile = UpdaterProfile, std::uint32_t start = 1000)
      : LinkFixture(profile, start),
        device(bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0x0506))) {
    StoreSignature(device.State(), 0xFFFF);
    std::uint32_t count = 0;
    UsbHandle handle = NoDevice;
    UsbLockHolder hold;
    bus.DeviceCount(count);
    bus.Open(0, handle);
    link.handle = handle;
  }

  ExchangeOutcome Send(const Bytes& request, std::uint8_t* reply, std::uint32_t replyLength,
                       const ExchangeSettings& settings) {
    // The read count is not wanted here; tests that need it call Exchange directly.
    return Exchange(link, request.data(), static_cast<std::uint32_t>(request.size()), reply,
                    replyLength, settings);
  }
  // What a later read of `length` bytes takes from the queue.
  Bytes Remaining(std::uint32_t length) {
    // A failed read gives an empty vector; otherwise the result is cut to the bytes actually
    // taken.
    Bytes rest(length, 0);
    std::uint32_t got = 0;
    UsbLockHolder hold;
    if (bus.Read(link.handle, rest.data(), length, got) != UsbSuccess) return {};
    rest.resize(got);
    return rest;
  }

  // The reference points into the bus and stays valid as long as the fixture lives.
  SimulatedAccessory& device;
};

TEST(Exchange, InformationRequestOutcomes) {
  struct Case {
    const char* name;
    std::function<void(OpenBootloader&)> setup;
    ExchangeOutcome outcome;
    Bytes reply;   // the reply area afterwards (0xAA: untouched)
    Bytes queued;  // what stays in the queue
    Texts boxes;
  };
  // The reply area is pre-filled with 0xAA, so any partial write into it would show up in the
  // comparison.
  const Bytes untouched(9, 0xAA);
  const Case cases[] = {
      {"full reply", [](auto&) {}, ExchangeOutcome::Replied, InfoReply, {}, {}},
      {"extra bytes stay queued", [](auto& f) { f.device.faults.extraReplyBytes = 3; },
       ExchangeOutcome::Replied, InfoReply, Bytes(3, ExtraReplyByte), {}},
      {"short reply is no reply; its bytes stay queued until a wait drops them",
       [](auto& f) { f.device.faults.shortReply = 5; }, ExchangeOutcome::NoReply, untouched,
       Bytes(InfoReply.begin(), InfoReply.begin() + 5), {}},
      {"silent device", [](auto& f) { f.device.faults.silent = true; }, ExchangeOutcome::NoReply,
       untouched, {}, {}},
      {"reply within the wait", [](auto& f) { f.device.faults.replyLatencyMs = 60; },
       ExchangeOutcome::Replied, InfoReply, {}, {}},
      {"failed queue check ends the wait without a box",
       [](auto& f) { f.bus.FailCall(UsbEntryPoint::RxQueue, 1); }, ExchangeOutcome::Failed,
       untouched, InfoReply, {}},
      {"failed write",
       [](auto& f) { f.bus.FailCall(UsbEntryPoint::Write, 1); }, ExchangeOutcome::Failed,
       untouched, {}, {"Error Sending Code"}},
      {"failed read",
       [](auto& f) { f.bus.FailCall(UsbEntryPoint::Read, 1); }, ExchangeOutcome::Failed,
       untouched, InfoReply, {"Error Reading Data"}},
      {"no open device",
       [](auto& f) { f.link.handle = NoDevice; }, ExchangeOutcome::Failed, untouched, {},
       {"Invalid Device Handle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so faults and call counts never carry over.
    OpenBootloader f;
    c.setup(f);
    std::array<std::uint8_t, 9> reply;
    reply.fill(0xAA);
    EXPECT_EQ(f.Send({0x00}, reply.data(), 9, InfoSettings), c.outcome);
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), c.reply);
    EXPECT_EQ(f.Texts(), c.boxes);
    // With no handle, nothing may reach the device; otherwise a 64-byte read shows what the
    // exchange left in the queue.
    if (f.link.handle == NoDevice) {
      EXPECT_TRUE(f.device.Transcript().empty());
    } else {
      EXPECT_EQ(f.Remaining(64), c.queued);
    }
    // The 100 ms wait bounds the number of queue polls.
    EXPECT_LE(f.bus.Calls(UsbEntryPoint::RxQueue), 200u);
    f.ExpectBoxesSound();
  }
}

TEST(Exchange, ALateReplyIsDroppedAndNeverTakenForALaterOne) {
  OpenBootloader f;
  // 150 ms is past the 100 ms wait, so the full 9-byte reply is owed.
  f.device.faults.replyLatencyMs = 150;
  std::uint8_t reply[9] = {};
  EXPECT_EQ(f.Send({0x00}, reply, 9, InfoSettings), ExchangeOutcome::NoReply);
  EXPECT_EQ(f.link.lateReplyBytes, 9u);
  f.device.faults.replyLatencyMs = 0;
  // The information reply arrives during the select-page wait, before its status.
  std::uint8_t status = 0xAA;
  // Before this exchange reads its single status byte, it must discard the 9 owed bytes, or it
  // would take the first byte of the old reply as its status.
  EXPECT_EQ(f.Send({0x01, 0x09}, &status, 1, StatusSettings), ExchangeOutcome::Replied);
  EXPECT_EQ(status, StatusOk);
  EXPECT_EQ(f.link.lateReplyBytes, 0u);
  EXPECT_EQ(f.Remaining(64), Bytes{});
  // Nothing more went to the device than the two requests.
  EXPECT_EQ(f.device.Transcript(), (std::vector<Bytes>{{0x00}, {0x01, 0x09}}));
  f.ExpectBoxesSound();
}

TEST(Exchange, ThePartOfAReplyAShortReadDidNotGetIsOwed) {
  OpenBootloader f(EdidUtilityProfile);
  f.device.faults.shortReply = 5;
  std::uint8_t reply[16] = {};
  std::uint32_t read = 0;
  // 5 of 16 bytes arrive: the exchange still counts as Replied with read set to 5, and the missing
  // 16 - 5 = 11 bytes are owed.
  EXPECT_EQ(Exchange(f.link, Bytes{0x00}.data(), 1, reply, 16, EdidSettings, &read),
            ExchangeOutcome::Replied);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(f.link.lateReplyBytes, 11u);
}

TEST(Exchange, EveryFailedQueueCheckIsShownWhereAskedAndTheWaitGoesOn) {
  OpenBootloader f;
  // The first two queue checks fail, and because EnterBootloaderSettings includes QueueWarning,
  // each failure shows its own box.
  f.bus.FailCall(UsbEntryPoint::RxQueue, 1, 2);
  f.device.faults.silent = true;
  const Bytes request(32, 0x00);
  EXPECT_EQ(f.Send(request, nullptr, 0, EnterBootloaderSettings), ExchangeOutcome::Failed);
  EXPECT_EQ(f.Texts(), (Texts{"Error Checking Queue", "Error Checking Queue"}));
  // More than two polls show that the wait went on after the failures; a silent device means no
  // read is ever attempted.
  EXPECT_GT(f.bus.Calls(UsbEntryPoint::RxQueue), 2u);
  EXPECT_EQ(f.bus.Calls(UsbEntryPoint::Read), 0u);
  f.ExpectBoxesSound();
}

TEST(Exchange, NoReplyWaitsTheWholeReplyWaitOfTheProfile) {
  for (const auto& [profile, settings] : {std::pair{&UpdaterProfile, StatusSettings},
                                          std::pair{&EdidUtilityProfile, EdidSettings}}) {
    OpenBootloader f(*profile);
    f.device.faults.silent = true;
    // The table pairs each profile with settings whose wait is the profile's wait, so a full
    // timeout is measured.
    ASSERT_EQ(settings.timeoutMs, profile->replyWaitMs);
    std::uint8_t reply[16] = {0x5C};
    const std::uint32_t before = f.clock.Now();
    EXPECT_EQ(f.Send({0x01, 0x09}, reply, 16, settings), ExchangeOutcome::NoReply);
    EXPECT_EQ(reply[0], 0x5C);
    // One reading to start, one per poll, one that sees the time is up.
    EXPECT_EQ(f.clock.Now() - before, profile->replyWaitMs + 1);
    // For a 100 ms wait: 101 ms pass and the queue is polled 99 times.
    EXPECT_EQ(f.bus.Calls(UsbEntryPoint::RxQueue), profile->replyWaitMs - 1);
    EXPECT_TRUE(f.Texts().empty());
    f.ExpectBoxesSound();
  }
}

TEST(Exchange, WaitSurvivesTheTickCounterWrapping) {
  // The clock starts 31 ticks before the 32-bit counter wraps, so the deadline falls after the
  // wrap; unsigned differences keep the wait at 99 polls.
  OpenBootloader f(UpdaterProfile, 0xFFFFFFFFu - 30);
  f.device.faults.silent = true;
  std::uint8_t status = 1;
  EXPECT_EQ(f.Send({0x01, 0x09}, &status, 1, StatusSettings), ExchangeOutcome::NoReply);
  EXPECT_EQ(f.bus.Calls(UsbEntryPoint::RxQueue), 99u);
  EXPECT_LT(f.clock.Now(), 100u);  // wrapped
  f.ExpectBoxesSound();
}

TEST(Exchange, LockIsTakenForEachCallAndNeverAcrossTheWait) {
  OpenBootloader f;
  f.device.faults.replyLatencyMs = 30;
  std::uint8_t reply[9] = {};
  EXPECT_EQ(f.Send({0x00}, reply, 9, InfoSettings), ExchangeOutcome::Replied);
  // More than two clock readings mean the wait really polled, and none of them happened while
  // UsbLock was held.
  EXPECT_GT(f.linkClock.readings, 2);
  EXPECT_EQ(f.linkClock.readingsUnderLock, 0);
  EXPECT_EQ(f.bus.LockViolations(), 0u);
  EXPECT_FALSE(UsbLockHeldHere());
}

}  // namespace
}  // namespace nerova
