// nerova edid and nerova devices as programs, against nerova-sim on a private bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "accessory/default_edids.h"
#include "build_settings.h"
#include "edid/edid_text.h"
#include "sim/state_file.h"
#include "tests/usb/child_process.h"
#include "tests/usb/temp_bus_directory.h"

namespace nerova {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Paths of the two programs under test, set by build macros; every test runs them as separate
// processes.
const std::string SimProgram = NEROVA_SIM_PROGRAM;
const std::string ToolProgram = NEROVA_TOOL_PROGRAM;
// A real EDID of 256 bytes, both checksums right.
const std::string SampleFile = std::string(NEROVA_EDID_CORPUS) + "/000e59d399ee.bin";
// Milliseconds to wait for the simulator's first line, for its exit after SIGTERM, and for each
// --version run.
constexpr int StartMs = 5000;
// Positions of the three custom slots in the array that LoadStateFile returns, used to check what
// the simulator kept after it stopped.
constexpr std::size_t Custom6 = 2, Custom7 = 3, Custom8 = 4;  // in AccessoryState::edids

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector rather
// than an error.
Bytes ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream is created, written, and closed within this one statement, so the file is
// complete before the next line runs a program on it.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One-shot OpenSSL digest, turned into lowercase hex with two digits per byte, in the same form
// the backup manifest's sha256 entries are compared against.
std::string Sha256(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char digits[3];
    // Three chars hold the two hex digits plus the terminator that snprintf always writes.
    std::snprintf(digits, sizeof digits, "%02x", digest[i]);
    hex += digits;
  }
  return hex;
}

// Copies an Edid into a byte vector so it can be compared with file contents and printed on
// failure.
Bytes AsBytes(const Edid& edid) { return {edid.begin(), edid.end()}; }

// Each test gets its own temporary directory with a bus directory inside it, and every child
// process is given that directory through NEROVA_BUS_DIR, so the tool can only find a simulator
// this test started.
class EdidCommandTest : public ::testing::Test {
 protected:
  // The bus directory must not exist yet; a failed mkdir stops the test before any program runs.
  void SetUp() override { ASSERT_EQ(::mkdir(Bus().c_str(), 0700), 0); }

  // Bus and Path both name entries inside the test's temporary directory.
  std::string Bus() const { return temp.Socket("bus"); }
  std::string Path(const std::string& name) const { return temp.Socket(name); }
  std::vector<std::string> Environment() const { return {"NEROVA_BUS_DIR=" + Bus()}; }

  // Starts nerova-sim with `options` and waits until it listens.
  void StartSim(const std::vector<std::string>& options = {}) {
    // The simulator keeps its state in sim.state, and StoppedEdids reads that same file once the
    // simulator has exited.
    std::vector<std::string> command = {SimProgram, "--state", Path("sim.state")};
    command.insert(command.end(), options.begin(), options.end());
    sim = std::make_unique<ChildProcess>(command, Environment());
    // A timeout or closed output becomes an empty line, so the assertion below fails instead of an
    // empty optional being dereferenced.
    const std::string line = sim->ReadLine(StartMs).value_or("");
    ASSERT_THAT(line, HasSubstr("listening on"));
  }

  // Ends nerova-sim; the EDIDs it kept.
  std::array<Edid, EdidSlots> StoppedEdids() {
    // The state file is read only after SIGTERM and a zero exit status, so it reflects the
    // simulator's final state.
    sim->Signal(SIGTERM);
    EXPECT_EQ(sim->Wait(StartMs), 0);
    std::string reason;
    const auto state = LoadStateFile(Path("sim.state"), reason);
    EXPECT_TRUE(state) << reason;
    // If loading fails, a default-constructed array is returned so the caller's comparisons fail
    // rather than crash.
    return state ? state->edids : std::array<Edid, EdidSlots>{};
  }

  // Runs the tool with the bus environment and a 60-second limit; the result carries the exit
  // status, standard output (output), and error output (errors).
  Finished Nerova(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {ToolProgram};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunToEnd(command, Environment(), 60000);
  }

  TempBusDirectory temp;
  std::unique_ptr<ChildProcess> sim;
};

// The same slot is named as custom7 and as address 0xB4 or 0xb4, which shows that names and hex
// addresses in either case are interchangeable.
TEST_F(EdidCommandTest, WritesVerifiesReadsAndCopiesASlot) {
  const Bytes sample = ReadBytes(SampleFile);
  ASSERT_EQ(sample.size(), 256u);
  // The block is zero-filled and then fully overwritten, because EdidText takes a fixed-size block
  // rather than a vector.
  EdidBlock block{};
  std::copy(sample.begin(), sample.end(), block.begin());
  StartSim();

  // Success messages go to the error stream, so output stays free for EDID data.
  const Finished write = Nerova({"edid", "write", "custom7", SampleFile});
  EXPECT_EQ(write.status, 0) << write.errors;
  EXPECT_THAT(write.errors, HasSubstr("custom7 written and verified"));
  const Finished verify = Nerova({"edid", "verify", "0xB4", SampleFile});
  EXPECT_EQ(verify.status, 0) << verify.errors;

  const Finished shown = Nerova({"edid", "read", "custom7"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_EQ(shown.output, EdidText(block));
  // With -o, read writes the raw 256 bytes by default; with --format hex, it writes exactly the
  // text that a read without -o prints.
  EXPECT_EQ(Nerova({"edid", "read", "0xb4", "-o", Path("raw.bin")}).status, 0);
  EXPECT_EQ(ReadBytes(Path("raw.bin")), sample);
  EXPECT_EQ(Nerova({"edid", "read", "custom7", "-o", Path("text"), "--format", "hex"}).status, 0);
  EXPECT_EQ(ReadBytes(Path("text")), Bytes(shown.output.begin(), shown.output.end()));

  const Finished copy = Nerova({"edid", "copy", "custom7", "custom8"});
  EXPECT_EQ(copy.status, 0) << copy.errors;

  // The default custom6 EDID differs from the sample first at offset 0x08.
  WriteBytes(Path("other.bin"), AsBytes(MakeDefaultEdid(0xB2)));
  // Status 1 means the files differed; the message gives the first differing offset as two
  // uppercase hex digits, followed by a parenthesis.
  const Finished differs = Nerova({"edid", "verify", "custom8", Path("other.bin")});
  EXPECT_EQ(differs.status, 1);
  EXPECT_THAT(differs.errors, ContainsRegex("custom8 differs at 0x[0-9A-F]{2} \\(0x"));

  // After the simulator stops, custom7 holds the written sample and custom8 holds the copy of it.
  const auto edids = StoppedEdids();
  EXPECT_EQ(AsBytes(edids[Custom7]), sample);
  EXPECT_EQ(AsBytes(edids[Custom8]), sample);
}

TEST_F(EdidCommandTest, RefusesReadOnlySlotsAndBadInputBeforeLookingForTheAccessory) {
  // No accessory runs: a command that looked for it would end with status 1.
  Bytes wrongChecksum = ReadBytes(SampleFile);
  // Byte 255 is the checksum byte of the second 128-byte block, so flipping its low bit breaks
  // only block 1.
  wrongChecksum[255] ^= 0x01;
  WriteBytes(Path("wrong.bin"), wrongChecksum);
  // 384 bytes is more than the 256 a slot holds.
  WriteBytes(Path("long.bin"), Bytes(384, 0x00));
  const std::string badText = "00 11\r\n22 zz\r\n";
  WriteBytes(Path("bad.txt"), Bytes(badText.begin(), badText.end()));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each case lists the arguments that follow "edid" and a substring its error must contain; all
  // are usage or input errors with status 2, including the clash between --fix-checksums and
  // --force and a directory passed where a file is expected.
  const std::vector<Case> cases = {
      {{"write", "current", SampleFile}, "current is read only"},
      {{"write", "0xa0", SampleFile}, "sink is read only"},
      {{"copy", "custom6", "sink"}, "sink is read only"},
      {{"write", "custom6", Path("long.bin")}, "a slot holds 256 bytes; this EDID has 384"},
      {{"write", "custom6", Path("bad.txt")}, Path("bad.txt") + ":2:4: 'z' is not a hex digit"},
      {{"write", "custom6", Path("wrong.bin")}, "block 1 has checksum"},
      {{"write", "custom6", Path("wrong.bin"), "--fix-checksums", "--force"}, "excludes"},
      {{"verify", "custom6", Path("missing.bin")}, "No such file"},
      {{"check", Bus()}, "Is a directory"},
      {{"read", "custom9"}, "SLOT takes current, sink, custom6"},
      {{"decode"}, "FILE or --slot is required"},
      {{"frobnicate"}, "A subcommand is required"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"edid"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Finished refused = Nerova(arguments);
    // The expected message is printed on failure so the failing case can be identified.
    EXPECT_EQ(refused.status, 2) << c.message;
    EXPECT_THAT(refused.errors, HasSubstr(c.message));
  }
}

// No simulator is started here.
TEST_F(EdidCommandTest, WithoutTheAccessoryNothingIsSaved) {
  const Finished read = Nerova({"edid", "read", "custom6", "-o", Path("out.bin")});
  EXPECT_EQ(read.status, 1);
  EXPECT_THAT(read.errors, HasSubstr("no accessory found"));
  const Finished backup = Nerova({"edid", "backup", Path("backup")});
  EXPECT_EQ(backup.status, 1);
  // Neither a failed read nor a failed backup creates its output file or directory.
  EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  EXPECT_FALSE(std::filesystem::exists(Path("backup")));
}

TEST_F(EdidCommandTest, AReadCutShortLeavesNoFile) {
  // The fifth reply comes after the read stopped waiting for it.
  StartSim({"--late-reply", "5=4000"});
  // The output directory starts empty, so is_empty also catches any temporary or partial file the
  // failed read might have left.
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  const Finished read = Nerova({"edid", "read", "custom6", "-o", Path("out/edid.bin")});
  EXPECT_EQ(read.status, 1);
  EXPECT_THAT(read.errors, HasSubstr("reading custom6 failed: the accessory did not answer"));
  // Exactly one newline means the failure is reported in a single line.
  EXPECT_EQ(std::count(read.errors.begin(), read.errors.end(), '\n'), 1) << read.errors;
  EXPECT_TRUE(std::filesystem::is_empty(Path("out")));
}

TEST_F(EdidCommandTest, WrongChecksumsAreFixedOrForced) {
  const Bytes sample = ReadBytes(SampleFile);
  Bytes wrong = sample;
  // Bytes 127 and 255 are the checksums of blocks 0 and 1, so both blocks become wrong.
  wrong[127] ^= 0x01;
  wrong[255] ^= 0x01;
  WriteBytes(Path("wrong.bin"), wrong);
  StartSim();
  EXPECT_EQ(Nerova({"edid", "write", "custom6", Path("wrong.bin"), "--fix-checksums"}).status, 0);
  EXPECT_EQ(Nerova({"edid", "write", "custom7", Path("wrong.bin"), "--force"}).status, 0);
  // --fix-checksums stored the corrected bytes, identical to the sample, while --force stored the
  // broken bytes unchanged.
  const auto edids = StoppedEdids();
  EXPECT_EQ(AsBytes(edids[Custom6]), sample);
  EXPECT_EQ(AsBytes(edids[Custom7]), wrong);
}

// A fresh simulator is backed up, one slot is changed, the backup is restored, and then a tampered
// backup is refused.
TEST_F(EdidCommandTest, BackupAndRestore) {
  StartSim();
  const Finished backup = Nerova({"edid", "backup", Path("backup")});
  ASSERT_EQ(backup.status, 0) << backup.errors;
  // The backup directory holds manifest.json and one SLOT.bin file per slot.
  const auto manifest = nlohmann::json::parse(ReadBytes(Path("backup/manifest.json")));
  EXPECT_EQ(manifest["device"]["serial"], "2011");
  EXPECT_THAT(manifest["time"].get<std::string>(),
              ContainsRegex("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
  // The manifest lists the slots in this order, each with its address as uppercase hex text.
  const std::vector<std::pair<std::string, std::string>> slots = {{"current", "0xB0"},
                                                                  {"sink", "0xA0"},
                                                                  {"custom6", "0xB2"},
                                                                  {"custom7", "0xB4"},
                                                                  {"custom8", "0xB6"}};
  ASSERT_EQ(manifest["slots"].size(), slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto& entry = manifest["slots"][i];
    // std::stoi with base 16 accepts the 0x prefix, so "0xB2" gives 178.
    const std::uint8_t address = static_cast<std::uint8_t>(std::stoi(slots[i].second, nullptr, 16));
    const Bytes saved = ReadBytes(Path("backup/" + slots[i].first + ".bin"));
    // A fresh simulator holds MakeDefaultEdid of each slot's address, and the backup must save
    // exactly those bytes.
    EXPECT_EQ(saved, AsBytes(MakeDefaultEdid(address))) << slots[i].first;
    EXPECT_EQ(entry["slot"], slots[i].first);
    EXPECT_EQ(entry["address"], slots[i].second);
    EXPECT_EQ(entry["sha256"], Sha256(saved)) << slots[i].first;
  }

  ASSERT_EQ(Nerova({"edid", "write", "custom6", SampleFile}).status, 0);
  // Restore reports the read-only slots and still ends with status 0, writing only the slots that
  // can be written.
  const Finished restore = Nerova({"edid", "restore", Path("backup")});
  EXPECT_EQ(restore.status, 0) << restore.errors;
  EXPECT_THAT(restore.errors, HasSubstr("current is read only"));
  EXPECT_THAT(restore.errors, HasSubstr("sink is read only"));
  EXPECT_THAT(restore.errors, HasSubstr("custom6 restored and verified"));

  Bytes tampered = ReadBytes(Path("backup/custom7.bin"));
  // Flipping bit 0x40 of byte 20 changes the file so it no longer matches the SHA-256 recorded in
  // the manifest.
  tampered[20] ^= 0x40;
  WriteBytes(Path("backup/custom7.bin"), tampered);
  const Finished refused = Nerova({"edid", "restore", Path("backup")});
  // A hash mismatch is an input error (status 2).
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.errors, HasSubstr("custom7.bin does not match its SHA-256"));
  // custom6 still holds its default, which the first restore put back, so the refused restore left
  // it unchanged.
  EXPECT_EQ(AsBytes(StoppedEdids()[Custom6]), AsBytes(MakeDefaultEdid(0xB2)));
}

TEST_F(EdidCommandTest, ChecksFixesAndDecodesFiles) {
  const Bytes sample = ReadBytes(SampleFile);
  Bytes wrong = sample;
  wrong[255] ^= 0x01;
  WriteBytes(Path("wrong.bin"), wrong);
  // check prints one line per block to standard output and returns 1 if any checksum is wrong.
  const Finished good = Nerova({"edid", "check", SampleFile});
  EXPECT_EQ(good.status, 0);
  EXPECT_THAT(good.output, ContainsRegex("^block 0: checksum 0x[0-9A-F]{2} correct\n"
                                         "block 1: checksum 0x[0-9A-F]{2} correct\n$"));
  const Finished bad = Nerova({"edid", "check", Path("wrong.bin")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.output, ContainsRegex("block 1: checksum 0x[0-9A-F]{2} wrong, should be 0x"));
  // fix writes the corrected copy to -o, which here equals the original sample.
  EXPECT_EQ(Nerova({"edid", "fix", Path("wrong.bin"), "-o", Path("fixed.bin")}).status, 0);
  EXPECT_EQ(ReadBytes(Path("fixed.bin")), sample);

  const Finished report = Nerova({"edid", "decode", SampleFile});
  EXPECT_EQ(report.status, 0) << report.errors;
  EXPECT_FALSE(report.output.empty());
  // Only the JSON form's syntax is checked, not its content.
  const Finished json = Nerova({"edid", "decode", SampleFile, "--json"});
  EXPECT_EQ(json.status, 0) << json.errors;
  EXPECT_TRUE(nlohmann::json::accept(json.output)) << json.output;
}

TEST_F(EdidCommandTest, DecodesASlotAndListsDevicesAsJson) {
  StartSim();
  // The simulator's one device appears at index 0 with serial 2011 in application mode.
  const Finished devices = Nerova({"devices", "--json"});
  ASSERT_EQ(devices.status, 0) << devices.errors;
  EXPECT_EQ(nlohmann::json::parse(devices.output),
            nlohmann::json::parse(R"([{"index": 0, "serial": "2011",
                                      "product": "Nerova HDMI Accessory v1.0",
                                      "mode": "application"}])"));
  const Finished fromSlot = Nerova({"edid", "decode", "--slot", "sink"});
  EXPECT_EQ(fromSlot.status, 0) << fromSlot.errors;
  // Decoding the sink slot over the bus must print the same text as decoding a file that holds the
  // sink's default EDID.
  Bytes sink = AsBytes(MakeDefaultEdid(0xA0));
  WriteBytes(Path("sink.bin"), sink);
  EXPECT_EQ(fromSlot.output, Nerova({"edid", "decode", Path("sink.bin")}).output);
}

TEST(ProgramVersion, BothProgramsTellTheProjectVersion) {
  // An empty environment is given, since --version needs no bus; the version must follow a space
  // and end its line.
  for (const std::string& program : {ToolProgram, SimProgram}) {
    const Finished version = RunToEnd({program, "--version"}, {}, StartMs);
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_THAT(version.output, HasSubstr(std::string(" ") + settings::Version + "\n"));
  }
}

}  // namespace
}  // namespace nerova
