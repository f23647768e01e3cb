// nerova-sim and the nerova tool as programs, on a private bus directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "accessory/accessory_state.h"
#include "build_settings.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/image/load_firmware_image.h"
#include "platform/recording_alerts.h"
#include "sim/state_file.h"
#include "tests/usb/child_process.h"
#include "tests/usb/temp_bus_directory.h"
#include "usb/bus_directory.h"
#include "usb/virtual_bus_library.h"

namespace nerova {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// These are the paths of the two programs under test, fixed at build time by macros.
const std::string SimProgram = NEROVA_SIM_PROGRAM;
const std::string ToolProgram = NEROVA_TOOL_PROGRAM;
// This is the wait, in milliseconds, for a child's first line, for its exit and for short runs.
constexpr int StartMs = 5000;

// Each test gets its own TempBusDirectory. Bus() is its "bus" subdirectory, which the fixture does
// not create: some tests make it themselves and others leave that to nerova-sim. Environment
// points both programs at it through NEROVA_BUS_DIR.
class SimProcessTest : public ::testing::Test {
 protected:
  std::string Bus() const { return temp.Socket("bus"); }
  std::string Socket() const { return Bus() + "/nerova-sim.sock"; }
  std::string State() const { return temp.Socket("sim.state"); }
  std::vector<std::string> Environment() const { return {"NEROVA_BUS_DIR=" + Bus()}; }

  // Starts nerova-sim and waits for its line; null when it did not say it listens.
  std::unique_ptr<ChildProcess> StartSim(std::string& firstLine) {
    auto sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{SimProgram, "--state", State(), "--restart-delay", "100"},
        Environment());
    // A child that prints nothing gives an empty line, which fails the search below. The line is
    // still handed back so the caller's assertion can show it.
    firstLine = sim->ReadLine(StartMs).value_or("");
    if (firstLine.find("listening on") == std::string::npos) return nullptr;
    return sim;
  }

  Finished Tool(const std::vector<std::string>& arguments, int timeoutMs = 30000) {
    std::vector<std::string> command = {ToolProgram};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The timeout defaults to 30000 ms, long enough for a whole `update` run.
    return RunToEnd(command, Environment(), timeoutMs);
  }

  // Runs `nerova devices` until its output holds `line`; the last output.
  std::string AwaitDevicesLine(const std::string& line) {
    // Polls every 50 ms for up to 5 s because the simulated device may still be joining or
    // restarting. The last output is returned even on a miss, so the caller's HasSubstr failure
    // shows what was listed.
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      output = Tool({"devices"}).output;
      if (output.find(line) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return output;
  }

  void ExpectRefusedBus(const std::string& problem);

  TempBusDirectory temp;
};

TEST_F(SimProcessTest, ListensInTheForegroundRefusesASecondAndLeavesCleanlyOnSignals) {
  // The whole scenario runs once per signal on the same directory, so each round must leave no
  // socket behind or the next start would be refused.
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::string line;
    auto sim = StartSim(line);
    ASSERT_TRUE(sim) << line;
    EXPECT_EQ(line, "nerova-sim: 2011 listening on " + Socket() + " (state in " + State() +
                        "; Ctrl-C ends)");
    // nerova-sim created the bus directory itself, with mode 0700.
    struct stat info {};
    ASSERT_EQ(::stat(Bus().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second instance with its own state file still fails with status 1, because the socket name
    // is taken by a live device.
    const Finished second =
        RunToEnd({SimProgram, "--state", temp.Socket("other.state")}, Environment(), StartMs);
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.errors, HasSubstr(Socket() + ": a live device already uses this name"));

    sim->Signal(signal);
    EXPECT_EQ(sim->Wait(StartMs), 0);
    // On either signal, a clean exit removes the socket file.
    EXPECT_FALSE(PathExists(Socket()));
  }
}

TEST_F(SimProcessTest, TheModeSurvivesARestart) {
  std::string line;
  auto sim = StartSim(line);
  ASSERT_TRUE(sim) << line;
  std::ostringstream messages;
  VirtualBusLibrary host(Bus(), messages);
  std::uint32_t count = 0;
  UsbHandle handle = NoDevice;
  ASSERT_EQ(host.DeviceCount(count), UsbSuccess);
  ASSERT_EQ(host.Open(0, handle), UsbSuccess);
  // The packet is the header, then 16 bytes of the phrase, then zero padding up to 32 bytes.
  std::vector<std::uint8_t> packet(std::begin(settings::EnterBootloaderHeader),
                                   std::end(settings::EnterBootloaderHeader));
  packet.insert(packet.end(), settings::EnterBootloaderPhrase,
                settings::EnterBootloaderPhrase + 16);
  packet.resize(32, 0);
  std::uint32_t written = 0;
  ASSERT_EQ(host.Write(handle, packet.data(), 32, written), UsbSuccess);
  host.Close(handle);
  // The simulator reports leaving the bus and coming back under the bootloader serial.
  EXPECT_EQ(sim->ReadLine(StartMs), "nerova-sim: left the bus (restarting)");
  EXPECT_EQ(sim->ReadLine(StartMs), "nerova-sim: back on the bus as ar5w2~");
  sim->Signal(SIGTERM);
  ASSERT_EQ(sim->Wait(StartMs), 0);

  // A new process on the same state file starts under the bootloader serial, which shows the mode
  // was saved.
  sim = StartSim(line);
  ASSERT_TRUE(sim) << line;
  EXPECT_THAT(line, StartsWith("nerova-sim: ar5w2~ listening on"));
}

TEST_F(SimProcessTest, HelpAndBadOptions) {
  const Finished help = RunToEnd({SimProgram, "--help"}, Environment(), StartMs);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("--power-loss-after-page N"));
  const Finished bad = RunToEnd({SimProgram, "--status", "7"}, Environment(), StartMs);
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.errors, HasSubstr("--status takes OPCODE=BYTE"));
}

TEST_F(SimProcessTest, NerovaUpdateBringsTheSimulatedAccessoryBackWithTheNewFirmware) {
  std::string line;
  auto sim = StartSim(line);
  ASSERT_TRUE(sim) << line;
  EXPECT_THAT(AwaitDevicesLine("application"),
              HasSubstr("0      2011        Nerova HDMI Accessory v1.0      application\n"));

  const Finished update = Tool({"update", "--yes"});
  ASSERT_EQ(update.status, 0) << update.output << update.errors;
  EXPECT_THAT(update.output, HasSubstr("Firmware update ok"));
  EXPECT_THAT(AwaitDevicesLine("application"),
              HasSubstr("0      2011        Nerova HDMI Accessory v2.1      application\n"));
  sim->Signal(SIGTERM);
  ASSERT_EQ(sim->Wait(StartMs), 0);

  RecordingAlerts alerts;
  const auto image = std::make_unique<FirmwareImage>();
  // The expected version comes from the current edition's firmware image. Any loading complaint
  // lands in alerts, which must stay empty.
  LoadFirmwareImage(CurrentEdition.image, DefaultDeviceCode, *image, alerts);
  ASSERT_TRUE(alerts.Texts().empty());
  std::string reason;
  const auto state = LoadStateFile(State(), reason);
  ASSERT_TRUE(state) << reason;
  EXPECT_EQ(state->mode, AccessoryMode::Application);
  // The stored version packs the image's two bytes: VersionHigh 0x02 and VersionLow 0x0C, for
  // example, give 0x020C.
  EXPECT_EQ(StoredApplicationVersion(*state), image->VersionHigh << 8 | image->VersionLow);
  // It also differs from the default state's version, so the update really changed it.
  EXPECT_NE(StoredApplicationVersion(*state), StoredApplicationVersion(MakeAccessoryState()));
  EXPECT_TRUE(HasValidSignature(*state));
}

TEST_F(SimProcessTest, WithNoAccessoryTheUpdaterFindsNothing) {
  // An empty but valid bus directory makes `devices` succeed with "no devices", while `update`
  // fails with status 1.
  ASSERT_EQ(::mkdir(Bus().c_str(), 0700), 0);
  const Finished devices = Tool({"devices"});
  EXPECT_EQ(devices.status, 0);
  EXPECT_EQ(devices.output, "no devices\n");
  const Finished update = Tool({"update", "--yes"});
  EXPECT_EQ(update.status, 1);
  EXPECT_THAT(update.errors, HasSubstr("Error finding the selected device!"));
}

// nerova-sim refuses to start on the directory, and nerova counts no device there.
void SimProcessTest::ExpectRefusedBus(const std::string& problem) {
  // Both programs apply the same directory check with the same wording. nerova-sim exits 1, but
  // `devices` still exits 0, listing nothing and giving the reason on stderr.
  const std::string reason = Bus() + ": " + problem;
  const Finished sim = RunToEnd({SimProgram, "--state", State()}, Environment(), StartMs);
  EXPECT_EQ(sim.status, 1);
  EXPECT_THAT(sim.errors, HasSubstr("nerova-sim: virtual bus refused: " + reason));
  const Finished devices = Tool({"devices"});
  EXPECT_EQ(devices.status, 0);
  EXPECT_EQ(devices.output, "no devices\n");
  EXPECT_THAT(devices.errors, HasSubstr("nerova: virtual bus refused: " + reason));
}

TEST_F(SimProcessTest, ABusDirectoryOpenToOthersIsRefused) {
  ASSERT_EQ(::mkdir(Bus().c_str(), 0700), 0);
  // Mode 0777 is set with chmod after mkdir, since the umask could strip group and other bits from
  // mkdir's mode.
  ASSERT_EQ(::chmod(Bus().c_str(), 0777), 0);
  ExpectRefusedBus("is open to group or others");
}

TEST_F(SimProcessTest, ABusDirectoryThatIsASymbolicLinkIsRefused) {
  const std::string elsewhere = temp.Socket("elsewhere");
  // The link target is a proper 0700 directory, so only the link itself can be the cause of the
  // refusal.
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), Bus().c_str()), 0);
  ExpectRefusedBus("is a symbolic link");
}

TEST_F(SimProcessTest, ABusDirectoryOfAnotherUserIsRefused) {
  // Handing the directory to another owner needs root, so the test is skipped otherwise.
  if (::getuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  ASSERT_EQ(::mkdir(Bus().c_str(), 0700), 0);
  ASSERT_EQ(::chown(Bus().c_str(), 54321, 54321), 0);
  ExpectRefusedBus("is owned by another user");
}

}  // namespace
}  // namespace nerova
