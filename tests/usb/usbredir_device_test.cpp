// nerova-sim's usbredir device, with the test playing QEMU's side of the socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "accessory/simulated_accessory.h"
#include "build_settings.h"
#include "platform/fake_clock.h"
#include "sim/usbredir_device.h"
#include "tests/usb/child_process.h"
#include "tests/usb/temp_bus_directory.h"
#include "tests/usb/usbredir_peer.h"
#include "usb/bus_directory.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
using Completion = UsbredirPeer::Completion;

// This delay is given to the accessory, and tests advance the fake clock by it to bring a
// restarting device back.
constexpr std::uint32_t RestartDelayMs = 100;

// The packet is the header, the phrase up to its terminating zero, and zero padding to 32 bytes.
Bytes EnterBootloaderPacket() {
  Bytes packet(std::begin(settings::EnterBootloaderHeader),
               std::end(settings::EnterBootloaderHeader));
  packet.insert(packet.end(), settings::EnterBootloaderPhrase,
                settings::EnterBootloaderPhrase + std::strlen(settings::EnterBootloaderPhrase));
  packet.resize(32, 0);
  return packet;
}

Bytes Utf16(const std::string& text) {
  // Builds a string descriptor: a length byte, type 0x03, then each char followed by a zero byte.
  // "2011" gives 10 bytes starting 10, 3, '2', 0; the zero high byte makes this UTF-16LE only for
  // ASCII text.
  Bytes descriptor = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
  for (const char c : text) descriptor.insert(descriptor.end(), {std::uint8_t(c), 0});
  return descriptor;
}

// One device on a fake clock, served step by step from the test's own thread.
class UsbredirDeviceTest : public ::testing::Test {
 protected:
  void Serve(AccessoryState state, UsbFaults usbFaults = {}) {
    // The old device holds a reference to the old accessory, so it is destroyed before the
    // accessory is replaced. This matters because some tests call Serve twice.
    peer.reset();
    device.reset();
    AccessoryOptions options;
    options.restartDelayMs = RestartDelayMs;
    accessory = std::make_unique<SimulatedAccessory>(clock, std::move(state), options);
    device = std::make_unique<UsbredirDevice>(*accessory, Socket(), events, usbFaults);
    std::string reason;
    ASSERT_TRUE(device->Start(reason)) << reason;
    Reconnect();
  }
  void Reconnect() {
    // A fresh peer connects, and after settling the device must report itself plugged in.
    peer = std::make_unique<UsbredirPeer>(Socket());
    ASSERT_TRUE(peer->Connected());
    Settle();
    ASSERT_TRUE(device->Plugged());
  }
  std::string Socket() const { return temp.Socket("usbredir.sock"); }

  // Lets everything queued on both sides be carried and answered.
  void Settle() {
    std::string reason;
    // Everything runs on the test's thread. Each of five rounds lets the peer send and receive,
    // then steps the device once with a zero wait. A final pump collects the last answers, and
    // time moves only when the test advances the fake clock.
    for (int round = 0; round < 5; ++round) {
      peer->Pump();
      ASSERT_TRUE(device->Step(0, reason)) << reason;
    }
    peer->Pump();
  }
  std::optional<Completion> Answer(std::uint64_t id) {
    Settle();
    const auto found = peer->completions.find(id);
    // No completion for the id means the device still holds the request.
    if (found == peer->completions.end()) return std::nullopt;
    return found->second;
  }
  Completion Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                     std::uint16_t index = 0, std::uint16_t length = 0) {
    // An unanswered control request becomes status 0xFF with no data, so status checks on it fail.
    return Answer(peer->Control(requestType, request, value, index, length))
        .value_or(Completion{0xFF, 0, {}});
  }
  // GET_DESCRIPTOR's data; empty when it stalled.
  Bytes Descriptor(std::uint16_t value, std::uint16_t length = 255) {
    const Completion got = Control(0x80, 0x06, value, 0x0409, length);
    return got.status == usb_redir_success ? got.data : Bytes{};
  }
  // Sends a vendor OUT request (type 0x40, request 0x02) whose value selects the action. Enable is
  // the one with value 0x0002.
  std::uint8_t Vendor(std::uint16_t value) { return Control(0x40, 0x02, value).status; }
  std::uint8_t Enable() { return Vendor(0x0002); }
  // One host write as one packet, or as the given packet lengths.
  void Write(const Bytes& bytes, std::vector<std::size_t> packets = {}) {
    // Splits `bytes` at the given packet lengths, which must add up to no more than its size. A
    // length of 0 sends a zero-length packet. For example, {64, 64, 64, 64, 2} carries 258 bytes
    // in five packets.
    if (packets.empty()) packets = {bytes.size()};
    std::size_t at = 0;
    for (const std::size_t length : packets) {
      peer->BulkOut(Bytes(bytes.begin() + at, bytes.begin() + at + length));
      at += length;
    }
    Settle();
  }
  // One IN request and its answer; status Held while the device holds it.
  Completion Read(std::uint32_t length = 64) {
    // An IN request the device has not yet answered reports Held rather than a usbredir status.
    return Answer(peer->BulkIn(length)).value_or(Completion{Held, 0, {}});
  }
  static constexpr std::uint8_t Held = 0xFF;

  // The fake clock starts at 1000 and moves only through Advance.
  FakeClock clock{1000};
  TempBusDirectory temp;
  std::ostringstream events;
  std::unique_ptr<SimulatedAccessory> accessory;
  std::unique_ptr<UsbredirDevice> device;
  std::unique_ptr<UsbredirPeer> peer;
};

TEST_F(UsbredirDeviceTest, AfterTheHellosEndpointsInterfaceAndAFullSpeedConnect) {
  Serve(MakeAccessoryState(AccessoryMode::Application, DefaultDeviceCode, 0x020C));
  struct stat info {};
  ASSERT_EQ(::lstat(Socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // lstat checks the path itself, so a symbolic link to a socket would not pass.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_THAT(peer->events, ElementsAre("ep_info", "interface_info", "connect"));
  EXPECT_EQ(peer->connect.speed, usb_redir_speed_full);
  EXPECT_EQ(peer->connect.vendorId, settings::UsbVendorId);
  EXPECT_EQ(peer->connect.productId, settings::UsbProductId);
  // State version 0x020C is 2 and 12, and each part is written in decimal digits, giving bcdDevice
  // 0x0212.
  EXPECT_EQ(peer->connect.bcdDevice, 0x0212);  // version 2.12
  EXPECT_EQ(peer->connect.deviceClass, 0);
  for (const int index : {0x01, 0x11}) {  // OUT 0x01 and IN 0x81
    EXPECT_EQ(peer->endpoints.type[index], usb_redir_type_bulk);
    EXPECT_EQ(peer->endpoints.maxPacketSize[index], 64);
    EXPECT_EQ(peer->endpoints.interface[index], 0);
  }
  EXPECT_EQ(peer->endpoints.type[0x02], usb_redir_type_invalid);
  EXPECT_EQ(peer->interfaces.count, 1);
  EXPECT_EQ(peer->interfaces.interfaceClass[0], 0xFF);
  EXPECT_TRUE(usbredirparser_peer_has_cap(peer->Parser(), usb_redir_cap_64bits_ids));
  EXPECT_FALSE(usbredirparser_peer_has_cap(peer->Parser(), usb_redir_cap_bulk_receiving));

  // Fresh endpoint and interface info come before each configuration status.
  const std::uint64_t set = peer->SetConfiguration(1);
  const std::uint64_t get = peer->GetConfiguration();
  Settle();
  EXPECT_THAT(peer->events, ElementsAre("ep_info", "interface_info", "connect", "ep_info",
                                        "interface_info", "configuration", "ep_info",
                                        "interface_info", "configuration"));
  EXPECT_EQ(peer->completions[set].status, usb_redir_success);
  EXPECT_EQ(peer->completions[get].length, 1u);
  // Only configuration 1 exists, so asking for 2 stalls.
  EXPECT_EQ(Answer(peer->SetConfiguration(2))->status, usb_redir_stall);
}

TEST_F(UsbredirDeviceTest, DescriptorsAndTheThreeStrings) {
  Serve(MakeAccessoryState());
  const Bytes device = Descriptor(0x0100);
  ASSERT_EQ(device.size(), 18u);
  EXPECT_EQ(device[7], 64);  // bMaxPacketSize0
  EXPECT_EQ(device[8] | device[9] << 8, settings::UsbVendorId);
  EXPECT_EQ(device[10] | device[11] << 8, settings::UsbProductId);
  EXPECT_EQ(device[12] | device[13] << 8, 0x0100);
  EXPECT_EQ((Bytes{device[14], device[15], device[16], device[17]}), (Bytes{1, 2, 3, 1}));
  // A request for 8 bytes gets the first 8 bytes of the full descriptor.
  EXPECT_EQ(Descriptor(0x0100, 8), Bytes(device.begin(), device.begin() + 8));

  EXPECT_EQ(Descriptor(0x0200), (Bytes{9, 2, 32, 0, 1, 1, 0, 0x80, 50,
                                       9, 4, 0, 0, 2, 0xFF, 0, 0, 0,
                                       7, 5, 0x81, 2, 64, 0, 0,
                                       7, 5, 0x01, 2, 64, 0, 0}));
  EXPECT_EQ(Descriptor(0x0300), (Bytes{4, 3, 0x09, 0x04}));
  EXPECT_EQ(Descriptor(0x0301), Utf16("Nerova"));
  EXPECT_EQ(Descriptor(0x0302), Utf16("Nerova HDMI Accessory v1.0"));
  EXPECT_EQ(Descriptor(0x0303), Utf16("2011"));
  for (const std::uint16_t absent : {0x0304, 0x0600, 0x0F00}) {  // qualifier, BOS
    EXPECT_EQ(Control(0x80, 0x06, absent, 0, 255).status, usb_redir_stall) << absent;
  }
}

TEST_F(UsbredirDeviceTest, TheVendorRequestsSucceedAndEveryOtherRequestStalls) {
  Serve(MakeAccessoryState());
  EXPECT_EQ(Enable(), usb_redir_success);
  EXPECT_TRUE(accessory->Opened());
  EXPECT_EQ(Vendor(0x0001), usb_redir_success);
  // Enabling twice without a close in between still succeeds: the earlier session is closed first.
  EXPECT_EQ(Enable(), usb_redir_success);  // a host that never disabled is closed first
  EXPECT_EQ(Vendor(0x0004), usb_redir_success);
  EXPECT_FALSE(accessory->Opened());

  EXPECT_EQ(Control(0x80, 0x00, 0, 0, 2).data, (Bytes{0, 0}));  // GET_STATUS
  struct Refused {
    std::uint8_t requestType, request;
    std::uint16_t value, index, length;
  };
  // Each of these requests stalls, whatever its direction or recipient.
  for (const Refused r : {Refused{0x40, 0x02, 0x0003, 0, 0}, Refused{0x40, 0x02, 0x0002, 1, 0},
                          Refused{0x40, 0x00, 0x0001, 0, 0}, Refused{0xC0, 0xFF, 0x370B, 0, 1},
                          Refused{0xC1, 0x1C, 0, 0, 4}, Refused{0x00, 0x03, 1, 0, 0},
                          Refused{0x02, 0x03, 0, 0x81, 0}}) {
    EXPECT_EQ(Control(r.requestType, r.request, r.value, r.index, r.length).status,
              usb_redir_stall)
        << int(r.requestType) << ' ' << int(r.request);
  }

  // The accessory's refusals stall the matching request.
  accessory->faults.failOpen = true;
  EXPECT_EQ(Enable(), usb_redir_stall);
  accessory->faults = {};
  EXPECT_EQ(Enable(), usb_redir_success);
  accessory->faults.failFlush = true;
  accessory->faults.failClose = true;
  EXPECT_EQ(Vendor(0x0001), usb_redir_stall);
  EXPECT_EQ(Vendor(0x0004), usb_redir_stall);
  // A refused close still leaves the accessory closed.
  EXPECT_FALSE(accessory->Opened());  // closed anyway
}

TEST_F(UsbredirDeviceTest, ARequestAndItsReplyInEachMode) {
  {
    SCOPED_TRACE("application: an EDID read");
    const AccessoryState state = MakeAccessoryState();
    Serve(state);
    ASSERT_EQ(Enable(), usb_redir_success);
    // The reply is 16 bytes from offset 8 of the second EDID, matching the 16 and 0x08 in the
    // request.
    Write({0x11, 16, 0xA0, 0x08});
    EXPECT_EQ(Read().data, Bytes(state.edids[1].begin() + 8, state.edids[1].begin() + 24));
  }
  {
    SCOPED_TRACE("bootloader: the information request");
    Serve(MakeAccessoryState(AccessoryMode::Bootloader));
    ASSERT_EQ(Enable(), usb_redir_success);
    Write({0x00});
    const Bytes reply = Read().data;
    ASSERT_EQ(reply.size(), 9u);
    // The bootloader's information reply is 9 bytes, beginning with the known prefix.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4),
              Bytes(std::begin(AccessoryInfoPrefix), std::end(AccessoryInfoPrefix)));
  }
}

TEST_F(UsbredirDeviceTest, AWriteSplitOverPacketsReachesTheAccessoryOnce) {
  Serve(MakeAccessoryState(AccessoryMode::Bootloader));
  ASSERT_EQ(Enable(), usb_redir_success);
  Bytes half = {0x03, 0x00};
  half.resize(258, 0x5A);
  // The 258 bytes arrive as four full packets and a short one, which ends the transfer. Together
  // they reach the accessory as a single write.
  Write(half, {64, 64, 64, 64, 2});
  Bytes sixtyFour(64, 0x77);
  // A 64-byte write cannot be ended by a short packet, so the zero-length packet marks its end.
  Write(sixtyFour, {64, 0});  // a multiple of 64 ends with a zero-length packet
  ASSERT_EQ(accessory->Transcript().size(), 2u);
  EXPECT_EQ(accessory->Transcript()[0], half);
  EXPECT_EQ(accessory->Transcript()[1], sixtyFour);
}

TEST_F(UsbredirDeviceTest, InRequestsWaitForTheReplyInOrderAndACancelIsAnsweredCancelled) {
  Serve(MakeAccessoryState(AccessoryMode::Bootloader));
  // The reply is delayed: 19 clock steps after the write nothing has come, and at 20 it arrives.
  accessory->faults.lateReply = LateReply{1, 20};
  ASSERT_EQ(Enable(), usb_redir_success);
  const std::uint64_t first = peer->BulkIn(4);
  // Both IN requests are queued before the write. They are answered in order from the same 9-byte
  // reply: the first takes 4 bytes, the second the remaining 5.
  const std::uint64_t second = peer->BulkIn(64);
  Write({0x00});
  clock.Advance(19);
  Settle();
  EXPECT_FALSE(peer->completions.count(first));
  clock.Advance(1);
  const auto got = Answer(first);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, usb_redir_success);
  EXPECT_EQ(got->data, Bytes(std::begin(AccessoryInfoPrefix), std::end(AccessoryInfoPrefix)));
  ASSERT_TRUE(peer->completions.count(second));
  EXPECT_EQ(peer->completions[second].data.size(), 5u);  // the rest of the nine bytes

  const std::uint64_t held = peer->BulkIn(64);
  // With no reply pending, a third IN request is held until the peer cancels it, and it is then
  // answered as cancelled.
  EXPECT_FALSE(Answer(held));
  peer->Cancel(held);
  const auto cancelled = Answer(held);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->status, usb_redir_cancelled);
}

// QEMU drops the answer to a request it cancelled before the answer came: those
// bytes go to the next request instead of being lost.
TEST_F(UsbredirDeviceTest, AnAnswerThatCrossedItsCancelIsSentAgain) {
  Serve(MakeAccessoryState(AccessoryMode::Bootloader));
  ASSERT_EQ(Enable(), usb_redir_success);
  Write({0x00});
  const std::uint64_t answered = peer->BulkIn(64);
  const auto first = Answer(answered);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->data.size(), 9u);
  // The cancel arrives after the answer was sent, so the device sends those 9 bytes again for the
  // next read.
  peer->Cancel(answered);
  EXPECT_EQ(Read().data, first->data);
}

TEST_F(UsbredirDeviceTest, EnterBootloaderUnplugsAfterItsReplyAndComesBackAsTheBootloader) {
  Serve(MakeAccessoryState());
  ASSERT_EQ(Enable(), usb_redir_success);
  // The 0x00 reply to entering the bootloader waits for an IN request, so the device stays
  // connected until one comes.
  Write(EnterBootloaderPacket());
  EXPECT_EQ(peer->events.back(), "connect");  // the reply waits for an IN request
  const std::uint64_t reply = peer->BulkIn(64);
  // After the reply, the device disconnects, and the second held IN request is answered as
  // cancelled.
  const std::uint64_t held = peer->BulkIn(64);
  Settle();
  EXPECT_EQ(peer->completions[reply].data, Bytes{0x00});
  EXPECT_EQ(peer->completions[held].status, usb_redir_cancelled);
  EXPECT_THAT(peer->events, ElementsAre("ep_info", "interface_info", "connect", "disconnect"));
  // While unplugged, a read fails with an I/O error.
  EXPECT_EQ(Read().status, usb_redir_ioerror);  // nothing is plugged in

  // Once the restart delay has passed, the device reconnects as the bootloader, with new strings.
  clock.Advance(RestartDelayMs);
  Settle();
  EXPECT_THAT(peer->events, ElementsAre("ep_info", "interface_info", "connect", "disconnect",
                                        "ep_info", "interface_info", "connect"));
  EXPECT_EQ(Descriptor(0x0303), Utf16("ar5w2~"));
  EXPECT_EQ(Descriptor(0x0302), Utf16("Nerova Bootloader"));
  EXPECT_EQ(events.str(),
            "nerova-sim: left the bus (restarting)\nnerova-sim: back on the bus as ar5w2~\n");

  // A reply nobody reads keeps the device plugged in only until the accessory is back.
  ASSERT_EQ(Enable(), usb_redir_success);
  Write({0x00});
  // The reply to the 0x00 request is never read. The reset still disconnects and reconnects within
  // one restart delay, and the device returns with the application serial.
  Write({0x05});  // reset: the sealed application starts
  EXPECT_EQ(peer->events.back(), "connect");
  clock.Advance(RestartDelayMs);
  Settle();
  EXPECT_THAT(std::vector<std::string>(peer->events.end() - 4, peer->events.end()),
              ElementsAre("disconnect", "ep_info", "interface_info", "connect"));
  EXPECT_EQ(Descriptor(0x0303), Utf16("2011"));
}

TEST_F(UsbredirDeviceTest, APeerThatLeavesClosesTheSessionAndTheNextIsServed) {
  Serve(MakeAccessoryState());
  ASSERT_EQ(Enable(), usb_redir_success);
  peer.reset();
  std::string reason;
  // A single step lets the device notice that the peer has gone: it closes the accessory and drops
  // the connection.
  ASSERT_TRUE(device->Step(0, reason));
  EXPECT_FALSE(accessory->Opened());
  EXPECT_FALSE(device->Connected());
  // The next peer gets a fresh round of hellos and can enable again.
  Reconnect();
  EXPECT_THAT(peer->events, ElementsAre("ep_info", "interface_info", "connect"));
  EXPECT_EQ(Enable(), usb_redir_success);
}

TEST_F(UsbredirDeviceTest, UnplugDuringWriteLosesTheWriteAndComesBackAsTheFlashSays) {
  // The default accessory's application is sealed: it comes back as the application.
  Serve(MakeAccessoryState(), UsbFaults{.unplugDuringWrite = 2, .stallReply = {}});
  ASSERT_EQ(Enable(), usb_redir_success);
  Write({0x02, 0, 0xB2, 0, 0, 0, 0, 0});
  EXPECT_EQ(Read().data.size(), 10u);
  const std::uint64_t firstPacket = peer->BulkOut(Bytes(64, 0x11));
  // The second write spans a full packet and a 66-byte one. The first packet succeeds, the second
  // fails, and the device unplugs, so the accessory records only the first write.
  const std::uint64_t secondPacket = peer->BulkOut(Bytes(66, 0x11));
  Settle();
  EXPECT_EQ(peer->completions[firstPacket].status, usb_redir_success);
  EXPECT_EQ(peer->completions[secondPacket].status, usb_redir_ioerror);
  EXPECT_EQ(peer->events.back(), "disconnect");
  EXPECT_EQ(accessory->Transcript().size(), 1u);
  EXPECT_FALSE(accessory->OnBus());

  // The device returns after the restart delay, as the application again, with its serial back to
  // 2011.
  clock.Advance(RestartDelayMs);
  Settle();
  EXPECT_EQ(peer->events.back(), "connect");
  EXPECT_EQ(Descriptor(0x0303), Utf16("2011"));
  ASSERT_EQ(Enable(), usb_redir_success);
  Write({0x02, 0, 0xB2, 0, 0, 0, 0, 0}, {8});  // write 3: the fault fired once
  EXPECT_EQ(accessory->Transcript().size(), 2u);
}

TEST_F(UsbredirDeviceTest, AStalledReplyHaltsBulkInUntilTheHostClearsIt) {
  Serve(MakeAccessoryState(AccessoryMode::Bootloader),
        UsbFaults{.unplugDuringWrite = {}, .stallReply = 2});
  ASSERT_EQ(Enable(), usb_redir_success);
  const Bytes select = {0x01, 9};
  Write(select);
  EXPECT_EQ(Read().data, Bytes{0x00});
  Write(select);
  EXPECT_EQ(Read().status, usb_redir_stall);
  Write({0x00});
  EXPECT_EQ(Read().status, usb_redir_stall);  // still halted; the reply waits
  // GET_STATUS on endpoint 0x81 reports it halted (1, 0) before CLEAR_FEATURE and not halted
  // afterwards.
  EXPECT_EQ(Control(0x82, 0x00, 0, 0x81, 2).data, (Bytes{1, 0}));
  EXPECT_EQ(Control(0x02, 0x01, 0, 0x81).status, usb_redir_success);  // CLEAR_FEATURE
  EXPECT_EQ(Control(0x82, 0x00, 0, 0x81, 2).data, (Bytes{0, 0}));
  // After clearing, the read gets the 9-byte information reply.
  EXPECT_EQ(Read().data.size(), 9u);
}

// nerova-sim --usbredir as a program.
TEST(UsbredirProcess, ServesOnTheSocketAndRefusesAFileInTheWay) {
  const std::string program = NEROVA_SIM_PROGRAM;
  TempBusDirectory temp;
  const std::string socket = temp.Socket("ur.sock");
  const std::string state = temp.Socket("sim.state");
  {
    // A regular file at the socket path is refused with status 1, then removed for the next step.
    std::ofstream(socket) << "not a socket";
    const Finished refused =
        RunToEnd({program, "--usbredir", socket, "--state", state}, {}, 5000);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr(socket + ": is not a socket"));
    std::remove(socket.c_str());
  }
  {
    // A stale socket nobody listens on is replaced.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  // --stall-reply without --usbredir is an option error, status 2.
  const Finished unpaired = RunToEnd({program, "--stall-reply", "1"}, {}, 5000);
  EXPECT_EQ(unpaired.status, 2);
  EXPECT_THAT(unpaired.errors, HasSubstr("need --usbredir"));

  ChildProcess sim({program, "--usbredir", socket, "--state", state, "--late-reply", "1=10"});
  EXPECT_EQ(sim.ReadLine(5000), "nerova-sim: 2011 listening on " + socket +
                                    " for usbredir (state in " + state + "; Ctrl-C ends)");
  UsbredirPeer peer(socket);
  ASSERT_TRUE(peer.Connected());
  // The real process runs on real time, so the peer pumps up to 50 rounds with a timeout of 100
  // each until three events arrive.
  for (int i = 0; i < 50 && peer.events.size() < 3; ++i) peer.Pump(100);
  EXPECT_THAT(peer.events, ElementsAre("ep_info", "interface_info", "connect"));
  EXPECT_EQ(peer.connect.vendorId, settings::UsbVendorId);
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(5000), 0);
  // SIGTERM ends the program with status 0 and removes its socket.
  EXPECT_FALSE(PathExists(socket));
}

}  // namespace
}  // namespace nerova
