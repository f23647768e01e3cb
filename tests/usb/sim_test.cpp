/*
 * Tests the simulated accessory served on the virtual bus, then the parsing of sim options and the
 * state file. ServedDevice runs a BusDevice over a SimulatedAccessory on a thread of its own,
 * stepping it until told to stop. BusDeviceTest plays the host through VirtualBusLibrary on the
 * same temporary directory. It polls with AwaitSerial because the device joins and leaves the bus
 * on its own thread. Stop joins that thread before handing out the accessory, so the accessory is
 * only inspected once serving has ended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "accessory/simulated_accessory.h"
#include "build_settings.h"
#include "platform/clock.h"
#include "sim/bus_device.h"
#include "sim/sim_options.h"
#include "sim/state_file.h"
#include "tests/usb/temp_bus_directory.h"
#include "usb/virtual_bus_library.h"

namespace nerova {
namespace {

using ::testing::HasSubstr;

// A BusDevice served on a thread of its own, as nerova-sim's loop serves it.
class ServedDevice {
 public:
  // Members are built in declaration order, so clock_, accessory_ and events_ exist before device_
  // takes references to them. The faults are set before the thread starts, so serving sees them
  // from its first step.
  ServedDevice(const std::string& socketPath, AccessoryState state, AccessoryFaults faults = {})
      : accessory_(clock_, std::move(state), Options()), device_(accessory_, socketPath, events_) {
    accessory_.faults = faults;
    std::string reason;
    // The thread starts even when Start fails; tests check Started() instead.
    started_ = device_.Start(reason);
    thread_ = std::thread([this] {
      std::string ignored;
      while (!stop_) device_.Step(5, ignored);
      device_.Stop();
    });
  }
  // Stop may already have run. A second call finds the thread no longer joinable and only returns
  // the accessory.
  ~ServedDevice() { Stop(); }

  bool Started() const { return started_; }
  // Ends serving; afterwards the accessory may be looked at.
  const SimulatedAccessory& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return accessory_;
  }

 private:
  static AccessoryOptions Options() {
    AccessoryOptions options;
    // A 50 ms restart delay keeps restarts inside AwaitSerial's two-second window.
    options.restartDelayMs = 50;
    return options;
  }

  SystemClock clock_;
  SimulatedAccessory accessory_;
  std::ostringstream events_;
  BusDevice device_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Builds the header, the phrase up to its terminating zero, and zero padding. resize(32) pads a
// shorter packet and would cut a longer one.
std::vector<std::uint8_t> EnterBootloaderPacket() {
  std::vector<std::uint8_t> packet(std::begin(settings::EnterBootloaderHeader),
                                   std::end(settings::EnterBootloaderHeader));
  packet.insert(packet.end(), settings::EnterBootloaderPhrase,
                settings::EnterBootloaderPhrase + std::strlen(settings::EnterBootloaderPhrase));
  packet.resize(32, 0);
  return packet;
}

class BusDeviceTest : public ::testing::Test {
 protected:
  // Counts until the only device reports `serial`; gives up after two seconds.
  bool AwaitSerial(const std::string& serial) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      std::uint32_t count = 0;
      DeviceStringBuffer text = {};
      if (host.DeviceCount(count) == UsbSuccess && count == 1 &&
          host.DeviceString(0, text, SerialNumberOption) == UsbSuccess && serial == text) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  UsbStatus WriteBytes(UsbHandle handle, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t written = 0;
    return host.Write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
  }

  std::vector<std::uint8_t> ReadReply(UsbHandle handle, std::uint32_t length) {
    std::vector<std::uint8_t> reply(length);
    std::uint32_t got = 0;
    // A failed read yields an empty vector, the same as a read that got no bytes. The vector is
    // otherwise trimmed to the `got` bytes received.
    if (host.Read(handle, reply.data(), length, got) != UsbSuccess) return {};
    reply.resize(got);
    return reply;
  }

  TempBusDirectory temp;
  std::ostringstream messages;
  VirtualBusLibrary host{temp.Path(), messages};
};

TEST_F(BusDeviceTest, EnterBootloaderRestartsAsTheBootloaderAndResetBringsTheApplicationBack) {
  ServedDevice served(temp.Socket("sim.sock"), MakeAccessoryState());
  ASSERT_TRUE(served.Started());
  ASSERT_TRUE(AwaitSerial("2011"));

  UsbHandle handle = NoDevice;
  ASSERT_EQ(host.Open(0, handle), UsbSuccess);
  ASSERT_EQ(WriteBytes(handle, EnterBootloaderPacket()), UsbSuccess);
  // The one-byte reply 0x00 arrives before the device leaves the bus.
  EXPECT_EQ(ReadReply(handle, 1), std::vector<std::uint8_t>{0x00});
  ASSERT_TRUE(AwaitSerial("ar5w2~"));
  // The old connection ended when the device left the bus.
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  // Both calls on the old handle fail once the device has restarted.
  EXPECT_NE(host.RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_NE(WriteBytes(handle, {0x00}), UsbSuccess);
  host.Close(handle);

  ASSERT_EQ(host.Open(0, handle), UsbSuccess);
  // Reset goes through a fresh handle and brings back the application serial.
  ASSERT_EQ(WriteBytes(handle, {0x05}), UsbSuccess);  // reset
  ASSERT_TRUE(AwaitSerial("2011"));
  host.Close(handle);
  // Mode is read only after Stop has joined the serving thread.
  EXPECT_EQ(served.Stop().Mode(), AccessoryMode::Application);
}

TEST_F(BusDeviceTest, OneHostAtATimeWhileOthersMayStillIdentify) {
  ServedDevice served(temp.Socket("sim.sock"), MakeAccessoryState());
  ASSERT_TRUE(AwaitSerial("2011"));
  UsbHandle first = NoDevice;
  UsbHandle second = NoDevice;
  ASSERT_EQ(host.Open(0, first), UsbSuccess);
  // A second open is refused while the first is held, yet identify still works, as the AwaitSerial
  // below shows.
  EXPECT_NE(host.Open(0, second), UsbSuccess);
  EXPECT_TRUE(AwaitSerial("2011"));
  ASSERT_EQ(host.Close(first), UsbSuccess);
  // The device learns of the close when the connection ends.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Retries for up to 2 s, because the close reaches the device only when the connection ends.
  while (host.Open(0, second) != UsbSuccess && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(host.Close(second), UsbSuccess);
}

TEST_F(BusDeviceTest, FaultsShowOnTheBus) {
  AccessoryFaults silent;
  silent.silent = true;
  AccessoryFaults status;
  status.statusFault = StatusFault{0x06, 0x03};  // flash keys answered with 0x03
  AccessoryFaults refusedFlush;
  refusedFlush.failFlush = true;
  // Each case gets a fresh device in bootloader mode on the same socket path. The silent fault
  // gives no reply byte, the status fault replaces the reply with 0x03, and failFlush makes Flush
  // fail while the request is still answered 0x00.
  const struct {
    const char* name;
    AccessoryFaults faults;
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    bool flushes;
  } cases[] = {{"silent", silent, {0x06, 0xA5, 0xF1}, {}, true},
               {"status byte", status, {0x06, 0xA5, 0xF1}, {0x03}, true},
               {"refused flush", refusedFlush, {0x06, 0xA5, 0xF1}, {0x00}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The device is destroyed at the end of each iteration, which frees the socket path for the
    // next case.
    ServedDevice served(temp.Socket("sim.sock"), MakeAccessoryState(AccessoryMode::Bootloader),
                        c.faults);
    ASSERT_TRUE(AwaitSerial("ar5w2~"));
    UsbHandle handle = NoDevice;
    ASSERT_EQ(host.Open(0, handle), UsbSuccess);
    EXPECT_EQ(host.Flush(handle, 1, 1) == UsbSuccess, c.flushes);
    ASSERT_EQ(WriteBytes(handle, c.request), UsbSuccess);
    EXPECT_EQ(ReadReply(handle, 1), c.reply);
    host.Close(handle);
  }
}

TEST_F(BusDeviceTest, PowerLostAfterAPageTakesTheDeviceOffTheBus) {
  AccessoryFaults faults;
  // Power is lost after page 9. The second request below carries 9, and the two halves written
  // after it fill 256 bytes each.
  faults.powerLossAfterPage = 9;
  ServedDevice served(temp.Socket("sim.sock"), MakeAccessoryState(AccessoryMode::Bootloader),
                      faults);
  ASSERT_TRUE(AwaitSerial("ar5w2~"));
  UsbHandle handle = NoDevice;
  ASSERT_EQ(host.Open(0, handle), UsbSuccess);
  // Each half is laid out as an opcode, a half index and 256 bytes of 0x5A, 258 bytes in all. The
  // index is set to 0 and then 1 before each write.
  std::vector<std::uint8_t> half(2 + 256, 0x5A);
  half[0] = 0x03;
  const std::vector<std::vector<std::uint8_t>> requests = {
      {0x06, settings::FlashKey1, settings::FlashKey2}, {0x01, 9}, {0x02}};
  for (const auto& request : requests) {
    ASSERT_EQ(WriteBytes(handle, request), UsbSuccess);
    EXPECT_EQ(ReadReply(handle, 1), std::vector<std::uint8_t>{0x00});
  }
  half[1] = 0;
  ASSERT_EQ(WriteBytes(handle, half), UsbSuccess);
  EXPECT_EQ(ReadReply(handle, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
  half[1] = 1;
  ASSERT_EQ(WriteBytes(handle, half), UsbSuccess);
  EXPECT_EQ(ReadReply(handle, 4).size(), 4u);  // status, status and the page CRC
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  // Polls until RxQueue fails, which shows the connection ended as power was lost. The poll gives
  // up after 2 s.
  while (host.RxQueue(handle, queued, status) == UsbSuccess &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(host.RxQueue(handle, queued, status), UsbSuccess);
  host.Close(handle);
  // The device comes back, still as the bootloader.
  EXPECT_TRUE(AwaitSerial("ar5w2~"));
}

TEST(SimOptions, ParseTheCommandLine) {
  std::string reason;
  // --status takes OPCODE=BYTE, so "0x03=2" gives opcode 3 and status 2.
  const auto options =
      ParseSimOptions({"--name", "bench-2", "--state", "/tmp/s", "--silent", "--status", "0x03=2",
                       "--power-loss-after-page", "12", "--short-reply", "1", "--reply-latency",
                       "40", "--restart-delay", "0"},
                      reason);
  ASSERT_TRUE(options) << reason;
  EXPECT_EQ(options->name, "bench-2");
  EXPECT_EQ(options->stateFile, "/tmp/s");
  EXPECT_TRUE(options->faults.silent);
  ASSERT_TRUE(options->faults.statusFault);
  EXPECT_EQ(options->faults.statusFault->opcode, 0x03);
  EXPECT_EQ(options->faults.statusFault->status, 0x02);
  EXPECT_EQ(options->faults.powerLossAfterPage, 12);
  EXPECT_EQ(options->faults.shortReply, 1u);
  EXPECT_EQ(options->faults.replyLatencyMs, 40u);
  EXPECT_EQ(options->restartDelayMs, 0u);
  // An option given again replaces its earlier value.
  const auto repeated = ParseSimOptions({"--reply-latency", "5", "--reply-latency", "7"}, reason);
  ASSERT_TRUE(repeated) << reason;
  EXPECT_EQ(repeated->faults.replyLatencyMs, 7u);

  // Each argument list is refused: unsafe or hidden names, a missing value, a status without '=',
  // an opcode beyond a byte, a page outside 0 to 255, a latency that is not a plain integer, and
  // an unknown option. Each refusal must set a reason.
  const std::vector<std::vector<std::string>> refused = {{"--name", "../evil"},
                                                         {"--name", ".hidden"},
                                                         {"--name", "a/b"},
                                                         {"--name"},
                                                         {"--status", "3"},
                                                         {"--status", "0x100=1"},
                                                         {"--power-loss-after-page", "-1"},
                                                         {"--power-loss-after-page", "256"},
                                                         {"--reply-latency", "1e3"},
                                                         {"--bogus"}};
  for (const auto& arguments : refused) {
    EXPECT_FALSE(ParseSimOptions(arguments, reason)) << arguments[0];
    EXPECT_FALSE(reason.empty());
  }
}

TEST(StateFile, SavesAtomicallyAndLoadsBack) {
  TempBusDirectory temp;
  const std::string path = temp.Socket("deep/er/sim.state");
  std::string reason;
  // A missing file loads as the default state rather than failing.
  const auto fresh = LoadStateFile(path, reason);
  ASSERT_TRUE(fresh) << reason;
  EXPECT_EQ(*fresh, MakeAccessoryState());

  // The changed state differs from the default in mode, device code, version and one EDID byte, so
  // a partial load would not compare equal.
  AccessoryState changed = MakeAccessoryState(AccessoryMode::Bootloader, 0x82, 0x0203);
  changed.edids[2][0] = 0x42;
  // Saving creates "deep/er" on the way. The second save covers replacing an existing file.
  ASSERT_TRUE(SaveStateFile(path, changed, reason)) << reason;
  ASSERT_TRUE(SaveStateFile(path, changed, reason)) << reason;  // over an existing file
  const auto loaded = LoadStateFile(path, reason);
  ASSERT_TRUE(loaded) << reason;
  EXPECT_EQ(*loaded, changed);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp.Socket("deep/er"))) {
    names.push_back(entry.path().filename());
  }
  // Only the state file is left in the directory, so no temporary file from the save remains.
  EXPECT_EQ(names, std::vector<std::string>{"sim.state"});  // no temporary file left
  struct stat info {};
  ASSERT_EQ(::stat(temp.Socket("deep").c_str(), &info), 0);
  // The directories the save created get mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A file of other text fails to load, with a reason naming it.
  std::ofstream(path, std::ios::trunc) << "not a state";
  EXPECT_FALSE(LoadStateFile(path, reason));
  EXPECT_THAT(reason, HasSubstr("not a state file"));
}

TEST(StateFile, DefaultPathIsPerUserAndPerName) {
  ::setenv("XDG_STATE_HOME", "/home/u/.state", 1);
  // XDG_STATE_HOME takes precedence. Without it, the path falls back to $HOME/.local/state. Either
  // way nerova/<name>.state is appended.
  EXPECT_EQ(DefaultStateFilePath("nerova-sim"), "/home/u/.state/nerova/nerova-sim.state");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultStateFilePath("bench"), "/home/u/.local/state/nerova/bench.state");
}

}  // namespace
}  // namespace nerova
