/*
 * Tests the whole firmware update run end to end on a simulated bus: a Scenario ties a fake clock,
 * the bus, a tapping USB layer that can alter or refuse transfers, alerts, debug text and status
 * lines into one world that RunUpdate is driven through. Each test sets up accessories and faults,
 * runs the update once or twice, then checks the returned code, the global UpdateOk, alert texts,
 * debug output, the status lines, the exact requests the device received and the resulting flash.
 * ProgrammingWire and ExpectFlashHolds build the expected requests and the expected flash from a
 * loaded image, so most tests compare against the image rather than against fixed bytes.
 */
#include "fwupdate/update_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "accessory/simulated_bus.h"
#include "build_settings.h"
#include "fwupdate/bootloader_commands.h"
#include "fwupdate/classic/classic_edition.h"
#include "fwupdate/current/current_edition.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "platform/usb_lock.h"
#include "tests/fwupdate/update_fixture.h"
#include "tests/support/tapped_usb_library.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;
using Wire = std::vector<Bytes>;
using Line = RecordingStatus::Line;

// The bundled images and TestImage's default both end at this page, so the expected wire and flash
// are built against it.
constexpr std::uint8_t LastPage = 124;  // device code 0x84

// The third field is the count handed to ShowStatus; trailing blanks let a line cover a longer
// text drawn earlier at the same y.
const Line UpdatingLine{10, "Updating Firmware                ", 33};
const Line KeepPowerLine{40, "Do NOT turn power OFF            ", 33};
const Line UpdatedLine{10, "Firmware update ok           ", 29};
const Line NotUpdatedLine{10, "Firmware  not updated            ", 33};

// The four status lines every run that got past detection ends with: two progress lines, the
// outcome, then the edition's own power-cycle line.
std::vector<Line> FinalLines(const Edition& edition, bool updated) {
  return {UpdatingLine, KeepPowerLine, updated ? UpdatedLine : NotUpdatedLine,
          Line{40, std::string(edition.powerCycleLine.text), edition.powerCycleLine.count}};
}

// EnterBootloaderPacket fills a fixed-size buffer, copied here so it can be compared with one
// transcript entry.
Bytes PacketBytes() {
  EnterBootloaderPacketBytes packet;
  EnterBootloaderPacket(packet);
  return Bytes(packet, packet + EnterBootloaderPacketSize);
}

// What programming sends: keys, erase of the signature page, every used page from
// 9 up, signature, information, keys cleared.
Wire ProgrammingWire(const FirmwareImage& image, std::uint8_t lastPage) {
  // Keys, then page select of the signature page and its erase; the erase is sent before any data
  // so an interrupted run leaves no valid signature.
  Wire wire = {{0x06, settings::FlashKey1, settings::FlashKey2}, {0x01, lastPage}, {0x02}};
  // Pages below 9 are never written, and unused pages are skipped, so a gap such as page 100 of
  // the current image leaves no requests.
  for (unsigned page = 9; page <= lastPage; ++page) {
    if (!image.PageUsed[page]) continue;
    wire.push_back({0x01, static_cast<std::uint8_t>(page)});
    wire.push_back({0x02});
    for (std::uint8_t half = 0; half < 2; ++half) {
      Bytes request = {0x03, half};
      // Half 0 starts at the page start, half 1 one HalfPageSize later; page 9 half 1 reads from 9
      // * PageSize + HalfPageSize.
      const std::uint8_t* data = image.Data + page * PageSize + half * HalfPageSize;
      request.insert(request.end(), data, data + HalfPageSize);
      wire.push_back(request);
    }
  }
  // Low byte first, then high byte, the same order ExpectFlashHolds expects at offsets 510 and
  // 511.
  wire.push_back({0x07, settings::ValidationSignature & 0xFF, settings::ValidationSignature >> 8});
  wire.push_back({0x00});
  wire.push_back({0x06, 0x00, 0x00});
  return wire;
}

// Concatenates transcripts in the order given, keeping each request whole.
Wire Join(std::initializer_list<Wire> parts) {
  Wire joined;
  for (const Wire& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Matches a whole request only; a prefix or a longer request with the same start does not count.
bool Sent(const Wire& wire, const Bytes& request) {
  return std::find(wire.begin(), wire.end(), request) != wire.end();
}

// Every page of the flash: the image's used pages from 9 to LastPage, sealed with
// the signature; all others as they were.
void ExpectFlashHolds(const AccessoryState& after, const AccessoryState& before,
                      const FirmwareImage& image) {
  // Pages outside 9..LastPage and unused pages must be byte-for-byte what they were before the
  // run.
  for (unsigned page = 0; page < ImagePages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::size_t start = page * PageSize;
    Bytes expected(before.flash.begin() + start, before.flash.begin() + start + PageSize);
    if (page >= 9 && page <= LastPage && image.PageUsed[page]) {
      expected.assign(image.Data + start, image.Data + start + PageSize);
    } else if (page == LastPage) {
      expected.assign(PageSize, 0xFF);
    }
    // The signature overwrites the last two bytes of the last page whether or not the image used
    // that page.
    if (page == LastPage) {
      expected[510] = settings::ValidationSignature & 0xFF;
      expected[511] = settings::ValidationSignature >> 8;
    }
    EXPECT_EQ(Bytes(after.flash.begin() + start, after.flash.begin() + start + PageSize),
              expected);
  }
}

// One update run's world: a bus that a test can tap, alerts, debug and status.
struct Scenario {
  // As in UpdaterRig, every reading of this clock moves on, so polling waits inside the update
  // take no real time.
  FakeClock clock{0, 1};
  SimulatedBus bus{clock};
  // RunUpdate gets the tapped layer, not the bus, so beforeWrite and afterRead hooks see every
  // transfer.
  TappedUsbLibrary tapped{bus};
  RecordingAlerts alerts;
  std::ostringstream debug;
  RecordingStatus status;

  // Defaults to MakeAccessoryState's accessory; the returned reference lets a test set faults on
  // it.
  SimulatedAccessory& Add(AccessoryState state = MakeAccessoryState()) {
    return bus.AddAccessory(std::move(state));
  }
  // Only status lines are cleared; alerts and debug text build up across runs, which is why the
  // power-loss test clears them itself.
  int Run(const Edition& edition) {
    status.lines.clear();
    return RunUpdate({tapped, clock, alerts, debug, status, edition});
  }
  // Lets a restarting device come back.
  void Wait() { clock.Advance(5000); }
};

// Later tests take the signature page as used in both images, and page 100 as unused in the
// current one, so the skipping in ProgrammingWire is exercised.
TEST(UpdateSequence, CrcCheckAndVersionsOfTheBundledImagesSuitTheSimulatedAccessory) {
  // The whole-update tests below rely on these.
  const FirmwareImage current = LoadedImage(CurrentEdition.image);
  const FirmwareImage classic = LoadedImage(ClassicEdition.image);
  EXPECT_TRUE(current.PageUsed[LastPage]);
  EXPECT_TRUE(classic.PageUsed[LastPage]);
  EXPECT_FALSE(current.PageUsed[100]);  // a gap between 9 and LastPage
}

// One whole-update row: edition, the mode the device starts in, and the exact debug text expected.
struct WholeUpdateCase {
  const char* name;
  const Edition* edition;
  AccessoryMode start;
  const char* debug;
};

void PrintTo(const WholeUpdateCase& c, std::ostream* out) { *out << c.name; }

class WholeUpdate : public ::testing::TestWithParam<WholeUpdateCase> {};

TEST_P(WholeUpdate, WritesEveryUsedPageSealsAndResets) {
  const WholeUpdateCase& c = GetParam();
  Scenario s;
  // 0x0100 reads as version 1.0 in the classic debug text; 0xFFFF stands for no application and
  // shows as 255.255.
  const std::uint16_t version = c.start == AccessoryMode::Application ? 0x0100 : 0xFFFF;
  SimulatedAccessory& device = s.Add(MakeAccessoryState(c.start, 0x84, version));
  const AccessoryState before = device.State();
  const FirmwareImage image = LoadedImage(c.edition->image);

  EXPECT_EQ(s.Run(*c.edition), 0);

  // UpdateOk is global state the run sets; this checks it ends at 1 after success.
  EXPECT_EQ(UpdateOk, 1);
  EXPECT_THAT(s.alerts.Boxes(), IsEmpty());
  EXPECT_EQ(s.status.lines, FinalLines(*c.edition, true));
  EXPECT_EQ(s.debug.str(), c.debug);
  // In bootloader mode the run first asks for information ({0x00}), programs, then resets
  // ({0x05}); from application mode the enter-bootloader packet comes first.
  const Wire bootloader = Join({{{0x00}}, ProgrammingWire(image, LastPage), {{0x05}}});
  EXPECT_EQ(device.Transcript(), c.start == AccessoryMode::Application
                                     ? Join({{PacketBytes()}, bootloader})
                                     : bootloader);
  ExpectFlashHolds(device.State(), before, image);
  // The USB lock must be released once the run ends, success or failure.
  EXPECT_FALSE(UsbLockReady());

  // The reset found a valid signature: the application runs again.
  s.Wait();
  // After the reset and the wait, the device finds its signature and restarts as the application.
  EXPECT_TRUE(device.OnBus());
  EXPECT_EQ(device.Mode(), AccessoryMode::Application);
}

INSTANTIATE_TEST_SUITE_P(
    BothEditionsFromBothModes, WholeUpdate,
    ::testing::Values(
        WholeUpdateCase{"CurrentFromApplication", &CurrentEdition, AccessoryMode::Application,
                        "Updating\nBoot\n"},
        WholeUpdateCase{"CurrentFromBootloader", &CurrentEdition, AccessoryMode::Bootloader,
                        "Boot\nBoot\n"},
        WholeUpdateCase{"ClassicFromApplication", &ClassicEdition, AccessoryMode::Application,
                        "Bootload is enabled\nApplication Version: 1.0\n"
                        "Application Version: 1.9\n"},
        WholeUpdateCase{"ClassicFromBootloader", &ClassicEdition, AccessoryMode::Bootloader,
                        "Application Version: 255.255\nApplication Version: 1.9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Detection failures return 1, unlike later failures which return 0, and happen before any status
// line or write.
TEST(UpdateSequence, FailedDetectionEndsTheWorkerWithoutStatusLines) {
  struct Case {
    const char* name;
    const Edition* edition;
    std::function<void(Scenario&)> setUp;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no device", &CurrentEdition, [](Scenario&) {}, "Error finding the selected device!"},
      {"count fails", &CurrentEdition,
       [](Scenario& s) {
         s.Add();
         // The first DeviceCount call fails though an accessory is present.
         s.bus.FailCall(UsbEntryPoint::DeviceCount, 1);
       },
       "Nothing connected!"},
      {"every serial unreadable", &CurrentEdition,
       [](Scenario& s) { s.Add().faults.failSerialFetch = true; },
       "Error finding the selected device!"},
      {"unknown device first", &CurrentEdition,
       [](Scenario& s) {
         // An unknown device ahead of the accessory ends the run in both editions, each with its
         // own message.
         s.bus.AddForeignDevice("XYZ");
         s.Add();
       },
       "Error"},
      {"unknown device first, classic", &ClassicEdition,
       [](Scenario& s) {
         s.bus.AddForeignDevice("XYZ");
         s.Add();
       },
       "Nothing connected!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    c.setUp(s);
    // UpdateOk is set to 1 first so that reading 0 afterwards proves this run cleared it.
    UpdateOk = 1;
    EXPECT_EQ(s.Run(*c.edition), 1);
    EXPECT_THAT(s.alerts.Texts(), ElementsAre(c.message));
    EXPECT_THAT(s.status.lines, IsEmpty());
    EXPECT_EQ(UpdateOk, 0);
    // No request reaches any device when detection fails.
    EXPECT_EQ(s.bus.Calls(UsbEntryPoint::Write), 0u);
    EXPECT_FALSE(UsbLockReady());
  }
}

// A device with this serial is taken as an application; since it never restarts into the
// bootloader, the packet is sent twice, then the run gives up without an alert but with the
// not-updated lines.
TEST(UpdateSequence, AnApplicationThatDoesNotRestartGetsThePacketTwiceAndIsNotUpdated) {
  // Serial "2011", and an empty serial, which equals an empty tag slot.
  for (const char* serial : {"2011", ""}) {
    SCOPED_TRACE(serial);
    Scenario s;
    SimulatedAccessory& application = s.bus.AddForeignDevice(serial);
    EXPECT_EQ(s.Run(CurrentEdition), 0);
    EXPECT_THAT(application.Transcript(), ElementsAre(PacketBytes(), PacketBytes()));
    EXPECT_THAT(s.alerts.Texts(), IsEmpty());
    EXPECT_EQ(s.debug.str(), "Updating\nUpdating\n");
    EXPECT_EQ(s.status.lines, FinalLines(CurrentEdition, false));
  }
}

TEST(UpdateSequence, ABootloaderTheFirstDetectionMissedIsClosedBeforeItIsOpenedAgain) {
  Scenario s;
  // The first detection cannot read the bootloader's serial and goes on to the
  // application; the link's own search then selects the bootloader.
  SimulatedAccessory& bootloader = s.Add(MakeAccessoryState(AccessoryMode::Bootloader));
  SimulatedAccessory& application = s.Add();
  // Only the first DeviceString call fails, so just the first detection misses the bootloader.
  s.bus.FailCall(UsbEntryPoint::DeviceString, 1);

  EXPECT_EQ(s.Run(CurrentEdition), 0);

  EXPECT_THAT(s.alerts.Texts(), IsEmpty());
  EXPECT_EQ(s.status.lines, FinalLines(CurrentEdition, true));
  EXPECT_TRUE(Sent(bootloader.Transcript(), {0x05}));
  EXPECT_THAT(application.Transcript(), IsEmpty());
  // Every handle opened, including the one to the bootloader found late, is closed again.
  EXPECT_EQ(s.bus.Calls(UsbEntryPoint::Close), s.bus.Calls(UsbEntryPoint::Open));
}

// A failure after the first detection: its messages, then the close and the final
// lines "Firmware  not updated" unless the row says otherwise.
struct FailureCase {
  const char* name;
  const Edition* edition;
  std::function<void(Scenario&, SimulatedAccessory&)> setUp;
  std::vector<std::string> messages;
  bool updated = false;
  bool resetSent = false;
};

TEST(UpdateSequence, EachFailureShowsItsMessageAndWhatFollows) {
  // Makes the device do `change` once the host has sent the signature.
  auto afterSignature = [](Scenario& s, std::function<bool(std::span<const std::uint8_t>)> then) {
    auto signatureSent = std::make_shared<bool>(false);
    s.tapped.beforeWrite = [signatureSent, then](std::span<const std::uint8_t> bytes) {
      if (*signatureSent) return then(bytes);
      *signatureSent = bytes[0] == 0x07;
      return true;
    };
  };
  const std::vector<FailureCase> cases = {
      {"count fails at the second detection", &CurrentEdition,
       [](Scenario& s, SimulatedAccessory&) { s.bus.FailCall(UsbEntryPoint::DeviceCount, 3); },
       {"Nothing connected!"}},
      {"bootloader cannot be opened", &CurrentEdition,
       [](Scenario& s, SimulatedAccessory&) { s.bus.FailCall(UsbEntryPoint::Open, 2); },
       {"Unable to open handle to device!"}},
      {"image for another device", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.State().deviceCode = 0x83; },
       {"The device code in the hex file does not match the selected device!"}},
      {"keys refused", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x06, 1}; },
       {"Error setting Flash key codes"}},
      {"signature page not erased", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x02, 1}; },
       {"Error erasing Validation Signature page"}},
      {"page write refused", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x03, 1}; },
       {"Error Writing Page"}},
      {"page CRC differs", &CurrentEdition,
       [](Scenario& s, SimulatedAccessory&) {
         // Flips the low bit of the second byte of every two-byte read, the CRC answer, so the
         // first page written already mismatches.
         s.tapped.afterRead = [](std::span<std::uint8_t> bytes) {
           if (bytes.size() == 2) bytes[1] ^= 0x01;
         };
       },
       {"CRC Mismatch on Page "}},
      {"signature refused", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x07, 1}; },
       {"Error"}},
      {"signature refused, classic", &ClassicEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x07, 1}; },
       {"Error writing Validation Signature"}},
      {"signature answered but not written", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.statusFault = StatusFault{0x07, 0}; },
       {"Validation Signature Mismatch"}},
      {"device silent after the signature", &CurrentEdition,
       [afterSignature](Scenario& s, SimulatedAccessory& d) {
         afterSignature(s, [&d](std::span<const std::uint8_t>) {
           d.faults.silent = true;
           return true;
         });
       },
       {"Validation Signature Mismatch"}},
      {"information request fails after the signature", &CurrentEdition,
       [afterSignature](Scenario& s, SimulatedAccessory&) {
         // Refuses only the information request sent after the signature, which yields two
         // messages in a row.
         afterSignature(s, [](std::span<const std::uint8_t> bytes) { return bytes[0] != 0x00; });
       },
       {"Error Sending Code", "Error reading device bootloader version"}},
      {"keys not cleared", &CurrentEdition,
       [afterSignature](Scenario& s, SimulatedAccessory& d) {
         afterSignature(s, [&d](std::span<const std::uint8_t>) {
           d.faults.statusFault = StatusFault{0x06, 1};
           return true;
         });
       },
       {"Error clearing Flash key codes"}},
      {"reset cannot be sent", &CurrentEdition,
       [](Scenario& s, SimulatedAccessory&) {
         s.tapped.beforeWrite = [](std::span<const std::uint8_t> bytes) {
           // Refuses only the one-byte reset request; the flash is already sealed, so the run
           // counts as updated though no reset was sent.
           return bytes.size() != 1 || bytes[0] != 0x05;
         };
       },
       {"Error Resetting Firmware"}, true, false},
      {"close fails at the end", &CurrentEdition,
       [](Scenario&, SimulatedAccessory& d) { d.faults.failClose = true; },
       {"Unable to close device handle!", "Unable to close device handle!"}, true, true},
  };
  // Each row gets a fresh Scenario and a default accessory, so faults never carry over between
  // rows.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    SimulatedAccessory& device = s.Add();
    c.setUp(s, device);

    EXPECT_EQ(s.Run(*c.edition), 0);

    EXPECT_EQ(s.alerts.Texts(), c.messages);
    EXPECT_EQ(UpdateOk, c.updated ? 1 : 0);
    EXPECT_EQ(s.status.lines, FinalLines(*c.edition, c.updated));
    // Whether the reset request reached the device differs per row, which resetSent records.
    EXPECT_EQ(Sent(device.Transcript(), {0x05}), c.resetSent);
    EXPECT_FALSE(UsbLockReady());
  }
}

TEST(UpdateSequence, AFailedPageStopsProgrammingThere) {
  Scenario s;
  SimulatedAccessory& device = s.Add();
  // Flipping the high bit of the first CRC byte makes page 9, the first used page, fail its check.
  s.tapped.afterRead = [](std::span<std::uint8_t> bytes) {
    if (bytes.size() == 2) bytes[0] ^= 0x80;
  };
  s.Run(CurrentEdition);
  const Wire& wire = device.Transcript();
  // Page 9 was the only one written; nothing after it was sent but the close.
  EXPECT_TRUE(Sent(wire, {0x01, 0x09}));
  EXPECT_FALSE(Sent(wire, {0x01, 0x0A}));
  EXPECT_FALSE(Sent(wire, {0x07, settings::ValidationSignature & 0xFF,
                           settings::ValidationSignature >> 8}));
  // The last request is a half-page write of page 9; no later page select, signature or
  // information request follows.
  EXPECT_EQ(wire.back()[0], 0x03);
}

TEST(UpdateSequence, CrcBytesThatNeverComeAreAMismatchEvenForAZeroCrcPage) {
  // Page 9 holds only zeros, whose CRC is 0: the value a caller starts from.
  const TestImage image({.pages = {10}, .lastPage = 124, .zeroPages = {9}});
  const Edition edition = WithImage(CurrentEdition, image.Carried());
  Scenario s;
  SimulatedAccessory& device = s.Add();
  // The device answers nothing from page 9's second half on.
  s.tapped.beforeWrite = [&device](std::span<const std::uint8_t> bytes) {
    // A 258-byte request with half 1 matches the two header bytes plus a half page built in
    // ProgrammingWire, so silence starts at page 9's second half.
    if (bytes.size() == 258 && bytes[1] == 1) device.faults.silent = true;
    return true;
  };

  s.Run(edition);

  EXPECT_THAT(s.alerts.Texts(), ElementsAre("CRC Mismatch on Page "));
  EXPECT_EQ(UpdateOk, 0);
  // The mismatch stops programming before page 10 is selected.
  EXPECT_FALSE(Sent(device.Transcript(), {0x01, 10}));
}

TEST(UpdateSequence, AfterPowerLossMidwayASecondRunCompletesTheUpdate) {
  Scenario s;
  SimulatedAccessory& device = s.Add();
  const AccessoryState before = device.State();
  const FirmwareImage image = LoadedImage(CurrentEdition.image);
  // The device loses power after page 12, so the first run fails partway with its signature page
  // already erased.
  device.faults.powerLossAfterPage = 12;

  EXPECT_EQ(s.Run(CurrentEdition), 0);
  EXPECT_THAT(s.alerts.Texts(), ElementsAre("Error Writing Page"));
  EXPECT_EQ(s.status.lines, FinalLines(CurrentEdition, false));
  EXPECT_TRUE(Sent(device.Transcript(), {0x01, 12}));
  // Nothing for page 13 was sent after the loss.
  EXPECT_FALSE(Sent(device.Transcript(), {0x02, 13}));

  // It comes back as the bootloader, its signature page erased.
  s.Wait();
  ASSERT_EQ(device.Mode(), AccessoryMode::Bootloader);
  // Faults, transcript, alerts and debug text are cleared so the second run is judged on its own.
  device.faults.powerLossAfterPage.reset();
  device.ClearTranscript();
  s.alerts.Clear();
  s.debug.str("");

  EXPECT_EQ(s.Run(CurrentEdition), 0);
  EXPECT_THAT(s.alerts.Texts(), IsEmpty());
  EXPECT_EQ(s.debug.str(), "Boot\nBoot\n");
  EXPECT_EQ(s.status.lines, FinalLines(CurrentEdition, true));
  // The second run starts in bootloader mode and sends the full programming sequence from scratch.
  EXPECT_EQ(device.Transcript(), Join({{{0x00}}, ProgrammingWire(image, LastPage), {{0x05}}}));
  // Compared with the flash from before the first run, so pages the image does not use must have
  // survived both runs.
  ExpectFlashHolds(device.State(), before, image);
  s.Wait();
  EXPECT_TRUE(device.OnBus());
  EXPECT_EQ(device.Mode(), AccessoryMode::Application);
}

// One version-check row: the device's stored version, whether the image carries no version, the
// expected question, the answer given and whether the flash gets programmed.
struct QuestionCase {
  const char* name;
  const Edition* edition;
  AccessoryMode start;
  std::uint16_t deviceVersion;
  bool unversionedImage;           // image version bytes 0xFF 0xFF
  std::optional<YesNoQuestion> question;
  const char* debugLine;           // written before the question, if any
  bool answer;
  bool programmed;
};

TEST(UpdateSequence, TheVersionCheckAsksWhereItMust) {
  // Only page 9 has data; 0xFF 0xFF in the version bytes is what the check treats as an image
  // without a version.
  const TestImage unversioned(
      {.pages = {9}, .versionHigh = 0xFF, .versionLow = 0xFF, .zeroPages = {}});
  // The equal-version rows show the bundled versions: 0x0201 for current, 0x0109 for classic; a
  // device at 0x0300 is newer, so both editions ask before writing older firmware.
  const std::vector<QuestionCase> cases = {
      {"older image, yes", &CurrentEdition, AccessoryMode::Application, 0x0300, false,
       YesNoQuestion{"Download file is old, continue?", "Error"},
       "Download file is old, continue?", true, true},
      {"older image, no", &CurrentEdition, AccessoryMode::Application, 0x0300, false,
       YesNoQuestion{"Download file is old, continue?", "Error"},
       "Download file is old, continue?", false, false},
      {"older image, classic, yes", &ClassicEdition, AccessoryMode::Application, 0x0300, false,
       YesNoQuestion{"\nReplacing with an older firmare", "Ok?"},
       "\nReplacing with an older firmare ?", true, true},
      {"older image, classic, no", &ClassicEdition, AccessoryMode::Application, 0x0300, false,
       YesNoQuestion{"\nReplacing with an older firmare", "Ok?"},
       "\nReplacing with an older firmare ?", false, false},
      {"equal versions", &CurrentEdition, AccessoryMode::Application, 0x0201, false, {}, "",
       false, true},
      {"equal versions, classic", &ClassicEdition, AccessoryMode::Application, 0x0109, false, {},
       "", false, true},
      {"no application in the device", &CurrentEdition, AccessoryMode::Bootloader, 0xFFFF, false,
       {}, "", false, true},
      {"unversioned image, no application", &CurrentEdition, AccessoryMode::Bootloader, 0xFFFF,
       true, YesNoQuestion{"Error", " "}, "Download file is old, continue?", false, false},
      {"unversioned image, classic, yes", &ClassicEdition, AccessoryMode::Bootloader, 0xFFFF,
       true, YesNoQuestion{"Error", " "}, "Wrong firmware version", true, true},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Edition edition =
        c.unversionedImage ? WithImage(*c.edition, unversioned.Carried()) : *c.edition;
    const FirmwareImage image = LoadedImage(edition.image);
    Scenario s;
    // Device code 0x84 matches the images, so only the version can stop programming.
    SimulatedAccessory& device = s.Add(MakeAccessoryState(c.start, 0x84, c.deviceVersion));
    const AccessoryState before = device.State();
    // The scripted answer goes to the one question the run may ask.
    s.alerts.AnswerNext(c.answer);

    EXPECT_EQ(s.Run(edition), 0);

    if (c.question) {
      EXPECT_THAT(s.alerts.Boxes(),
                  ElementsAre(RecordingAlerts::Box{RecordingAlerts::Kind::Question,
                                                   std::string(c.question->text),
                                                   std::string(c.question->caption)}));
      // The debug line is searched for, not matched whole, since other debug text surrounds it.
      EXPECT_NE(s.debug.str().find(c.debugLine), std::string::npos);
    } else {
      EXPECT_THAT(s.alerts.Boxes(), IsEmpty());
      // Without a question, neither edition's older-image nor unversioned-image debug text may
      // appear.
      EXPECT_EQ(s.debug.str().find(edition.olderImageDebug), std::string::npos);
      EXPECT_EQ(s.debug.str().find(edition.unversionedImageDebug), std::string::npos);
    }
    // Programmed or not, the device is reset and the update reads as done.
    EXPECT_EQ(s.status.lines, FinalLines(edition, true));
    EXPECT_TRUE(Sent(device.Transcript(), {0x05}));
    if (c.programmed) {
      ExpectFlashHolds(device.State(), before, image);
    } else {
      EXPECT_EQ(device.State().flash, before.flash);
      // A refused update never sends the flash keys, so the flash is untouched.
      EXPECT_FALSE(Sent(device.Transcript(), {0x06, settings::FlashKey1, settings::FlashKey2}));
    }
  }
}

}  // namespace
}  // namespace nerova
