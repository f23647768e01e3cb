#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "devlink/usb_library.h"
#include "platform/clock.h"

namespace nerova {

enum class UsbEntryPoint { DeviceCount, DeviceString, Open, Close, Read, Write, Flush, RxQueue };
inline constexpr std::size_t UsbEntryPoints = 8;

// UsbLibrary over simulated devices, in the order they were added. It only routes:
// what a device does lives in SimulatedAccessory.
//
// - DeviceCount takes a snapshot of the devices on the bus now; DeviceString and
//   Open index that snapshot.
// - A device is open through one handle at a time. Close always releases it.
// - Read takes up to the asked number of ready bytes; RxQueue counts them.
// - When a device leaves the bus, calls on its handle go on succeeding while bytes
//   it sent before leaving are queued; then they fail. Writes fail at once.
// - Every entry point checks that the calling thread holds UsbLock and counts the
//   calls that do not.
class SimulatedBus final : public UsbLibrary {
 public:
  explicit SimulatedBus(Clock& clock) : clock_(clock) {}

  SimulatedAccessory& AddAccessory(AccessoryState state = MakeAccessoryState(),
                                   AccessoryOptions options = {});
  // A device of another kind with this serial string (may be empty).
  SimulatedAccessory& AddForeignDevice(std::string serial);
  SimulatedAccessory& Device(std::size_t position) { return *devices_.at(position); }
  std::size_t Devices() const { return devices_.size(); }

  // Calls number `nth` to `nth + count - 1` (from 1, counted over the bus's life)
  // of an entry point fail without reaching any device.
  void FailCall(UsbEntryPoint entry, std::uint32_t nth, std::uint32_t count = 1);
  std::uint32_t Calls(UsbEntryPoint entry) const;
  // Entry-point calls made without UsbLock held by the calling thread.
  std::uint32_t LockViolations() const { return lockViolations_; }

  UsbStatus DeviceCount(std::uint32_t& count) override;
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override;
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override;
  UsbStatus Close(UsbHandle handle) override;
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override;
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override;
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override;
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override;

 private:
  struct OpenDevice {
    SimulatedAccessory* device;
    std::uint32_t session;
    std::vector<std::uint8_t> received;  // the receive queue
  };
  struct FailureRange {
    std::uint32_t first;
    std::uint32_t last;
  };

  // Checks the lock, counts the call and tells whether it is to fail.
  bool Enter(UsbEntryPoint entry);
  void TakeSnapshot();
  SimulatedAccessory* SnapshotDevice(std::uint32_t index);
  OpenDevice* Find(UsbHandle handle);
  // Moves the device's ready bytes into the queue; false when the device's session
  // is gone (it left the bus or was closed from its side).
  bool Collect(OpenDevice& open);

  Clock& clock_;
  std::vector<std::unique_ptr<SimulatedAccessory>> devices_;
  std::vector<SimulatedAccessory*> snapshot_;
  bool snapshotTaken_ = false;
  std::map<UsbHandle, OpenDevice> handles_;
  UsbHandle nextHandle_ = 1;
  std::array<std::uint32_t, UsbEntryPoints> calls_{};
  std::array<std::vector<FailureRange>, UsbEntryPoints> failures_{};
  std::uint32_t lockViolations_ = 0;
};

}  // namespace nerova
