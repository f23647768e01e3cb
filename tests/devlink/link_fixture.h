#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "accessory/simulated_bus.h"
#include "devlink/device_link.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "platform/usb_lock.h"

namespace nerova {

// The link's clock: counts the readings made while UsbLock was held.
class LockCheckingClock final : public Clock {
 public:
  explicit LockCheckingClock(Clock& inner) : inner_(inner) {}
  std::uint32_t Ticks() override {
    ++readings;
    if (UsbLockHeldHere()) ++readingsUnderLock;
    return inner_.Ticks();
  }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }

  int readings = 0;
  int readingsUnderLock = 0;

 private:
  Clock& inner_;
};

// Records the boxes, and counts those shown while UsbLock was held.
class LockCheckingAlerts final : public Alerts {
 public:
  void Warning(std::string_view text, std::string_view caption) override {
    if (UsbLockHeldHere()) ++shownUnderLock;
    recorded.Warning(text, caption);
  }
  bool Question(std::string_view text, std::string_view caption) override {
    if (UsbLockHeldHere()) ++shownUnderLock;
    return recorded.Question(text, caption);
  }

  RecordingAlerts recorded;
  int shownUnderLock = 0;
};

// A stand-in for the updaters' information step.
class StubInfoStep final : public BootloaderInfoStep {
 public:
  explicit StubInfoStep(Alerts& alerts) : alerts_(alerts) {}
  bool ReadDeviceInfo(DeviceLink& link) override {
    ++reads;
    EXPECT_NE(link.handle, NoDevice);
    if (!succeeds) alerts_.Warning("Error reading device bootloader version", BlankCaption);
    return succeeds;
  }
  void ResetLastPage() override { ++lastPageResets; }

  bool succeeds = true;
  int reads = 0;
  int lastPageResets = 0;

 private:
  Alerts& alerts_;
};

// A link of either profile over a simulated bus. The link's clock steps 1 ms per
// reading, so waits end without real time passing.
struct LinkFixture {
  explicit LinkFixture(const LinkProfile& profile, std::uint32_t clockStart = 1000)
      : clock(clockStart, 1),
        bus(clock),
        linkClock(clock),
        info(alerts),
        link(LinkContext{bus, linkClock, alerts, debug, profile,
                         profile.bootloaderBranch ? &info : nullptr}) {
    SerialTagNumber = 2011;
  }

  std::vector<std::string> Texts() const { return alerts.recorded.Texts(); }
  bool AnyDeviceOpen() {
    for (std::size_t i = 0; i < bus.Devices(); ++i) {
      if (bus.Device(i).Opened()) return true;
    }
    return false;
  }
  // Every box has the blank caption and none was shown with UsbLock held.
  void ExpectBoxesSound() {
    for (const RecordingAlerts::Box& box : alerts.recorded.Boxes()) {
      EXPECT_EQ(box.kind, RecordingAlerts::Kind::Warning) << box.text;
      EXPECT_EQ(box.caption, " ") << box.text;
    }
    EXPECT_EQ(alerts.shownUnderLock, 0);
    EXPECT_EQ(bus.LockViolations(), 0u);
    EXPECT_EQ(linkClock.readingsUnderLock, 0);
  }

  FakeClock clock;
  SimulatedBus bus;
  LockCheckingClock linkClock;
  LockCheckingAlerts alerts;
  StubInfoStep info;
  std::ostringstream debug;
  DeviceLink link;
};

}  // namespace nerova
