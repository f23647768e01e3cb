/*
 * Implements the simulated USB library. Every entry point first passes Enter, which counts the
 * call, tallies calls made without the USB lock and applies failures scheduled by FailCall, and
 * only then routes to a SimulatedAccessory. DeviceCount refreshes the snapshot of devices now on
 * the bus, and DeviceString and Open index that snapshot. An open handle maps to an OpenDevice
 * holding the device's session at open time and a receive queue. Read, RxQueue, Write, Flush and
 * Close first pull the device's ready bytes through Collect, which also reports whether that
 * session still holds.
 */
#include "accessory/simulated_bus.h"

#include <algorithm>
#include <cstring>

#include "platform/usb_lock.h"

namespace nerova {

// devices_ owns each accessory through a unique_ptr, so the returned reference and the snapshot's
// pointers stay valid when later additions make the vector grow.
SimulatedAccessory& SimulatedBus::AddAccessory(AccessoryState state, AccessoryOptions options) {
  devices_.push_back(
      std::make_unique<SimulatedAccessory>(clock_, std::move(state), std::move(options)));
  return *devices_.back();
}

// A foreign device is a default accessory state whose options carry the given serial.
SimulatedAccessory& SimulatedBus::AddForeignDevice(std::string serial) {
  AccessoryOptions options;
  options.foreignSerial = std::move(serial);
  return AddAccessory(MakeAccessoryState(), std::move(options));
}

// A zero count schedules nothing. Otherwise, for example, nth 3 and count 2 store the range 3..4,
// so the third and fourth calls of that entry point fail.
void SimulatedBus::FailCall(UsbEntryPoint entry, std::uint32_t nth, std::uint32_t count) {
  if (count == 0) return;
  failures_[static_cast<std::size_t>(entry)].push_back({nth, nth + count - 1});
}

std::uint32_t SimulatedBus::Calls(UsbEntryPoint entry) const {
  return calls_[static_cast<std::size_t>(entry)];
}

// The number is taken after the increment, so the first call is 1, matching FailureRange's bounds
// that count from 1. A call that is made to fail still counts.
bool SimulatedBus::Enter(UsbEntryPoint entry) {
  if (!UsbLockHeldHere()) ++lockViolations_;
  const std::size_t at = static_cast<std::size_t>(entry);
  const std::uint32_t call = ++calls_[at];
  return std::none_of(failures_[at].begin(), failures_[at].end(), [call](const FailureRange& range) {
    return call >= range.first && call <= range.last;
  });
}

// Keeps only devices on the bus at this moment, in the order they were added, so indices given
// earlier may now name a different device.
void SimulatedBus::TakeSnapshot() {
  snapshot_.clear();
  for (const auto& device : devices_) {
    if (device->OnBus()) snapshot_.push_back(device.get());
  }
  snapshotTaken_ = true;
}

SimulatedAccessory* SimulatedBus::SnapshotDevice(std::uint32_t index) {
  // With no DeviceCount yet, a snapshot is taken here. A device that has left the bus since the
  // snapshot yields null, while the indices of the others stay unchanged.
  if (!snapshotTaken_) TakeSnapshot();
  if (index >= snapshot_.size()) return nullptr;
  SimulatedAccessory* device = snapshot_[index];
  return device->OnBus() ? device : nullptr;
}

SimulatedBus::OpenDevice* SimulatedBus::Find(UsbHandle handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

// Ready bytes are moved even when the session is over, so bytes the device sent before leaving
// stay readable from the handle's queue.
bool SimulatedBus::Collect(OpenDevice& open) {
  open.device->TakeReadyBytes(open.received);
  return open.device->Session() == open.session && open.device->Opened();
}

UsbStatus SimulatedBus::DeviceCount(std::uint32_t& count) {
  if (!Enter(UsbEntryPoint::DeviceCount)) return UsbFailure;
  TakeSnapshot();
  count = static_cast<std::uint32_t>(snapshot_.size());
  return UsbSuccess;
}

UsbStatus SimulatedBus::DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) {
  if (!Enter(UsbEntryPoint::DeviceString)) return UsbFailure;
  SimulatedAccessory* device = SnapshotDevice(index);
  if (device == nullptr) return UsbFailure;
  std::string text;
  if (option == SerialNumberOption && !device->faults.failSerialFetch) {
    text = device->Serial();
  } else if (option == ProductStringOption && !device->faults.failProductFetch) {
    text = device->Product();
  } else {
    return UsbFailure;
  }
  // Text is cut to DeviceStringSize - 1 characters so the terminator fits; the caller's buffer
  // must hold DeviceStringSize bytes.
  const std::size_t length = std::min(text.size(), DeviceStringSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return UsbSuccess;
}

UsbStatus SimulatedBus::Open(std::uint32_t index, UsbHandle& handle) {
  if (!Enter(UsbEntryPoint::Open)) return UsbFailure;
  SimulatedAccessory* device = SnapshotDevice(index);
  // The device itself can refuse the open through HostOpened, which fails the call after the index
  // was found.
  if (device == nullptr || !device->HostOpened()) return UsbFailure;
  handle = nextHandle_++;
  // The session is stored so that Collect can later tell that the device's side has moved to
  // another session since this open.
  handles_[handle] = OpenDevice{device, device->Session(), {}};
  return UsbSuccess;
}

UsbStatus SimulatedBus::Close(UsbHandle handle) {
  if (!Enter(UsbEntryPoint::Close)) return UsbFailure;
  OpenDevice* open = Find(handle);
  if (open == nullptr) return UsbFailure;
  SimulatedAccessory* device = open->device;
  // Bytes are collected before the handle is erased. The device is told of the close only while
  // this handle's session is current, yet the handle is released either way, and failClose changes
  // only the status returned.
  const bool current = Collect(*open);
  handles_.erase(handle);
  if (current) device->HostClosed();
  return device->faults.failClose ? UsbFailure : UsbSuccess;
}

UsbStatus SimulatedBus::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                             std::uint32_t& bytesRead) {
  if (!Enter(UsbEntryPoint::Read)) return UsbFailure;
  OpenDevice* open = Find(handle);
  if (open == nullptr) return UsbFailure;
  const bool current = Collect(*open);
  // After the session ends, reads go on succeeding until the queue is empty, then fail. For
  // example, with 5 bytes queued and length 3, the read returns 3 and leaves 2.
  if (!current && open->received.empty()) return UsbFailure;
  const std::size_t taken = std::min<std::size_t>(length, open->received.size());
  std::copy_n(open->received.begin(), taken, buffer);
  open->received.erase(open->received.begin(), open->received.begin() + taken);
  bytesRead = static_cast<std::uint32_t>(taken);
  return UsbSuccess;
}

UsbStatus SimulatedBus::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                              std::uint32_t& bytesWritten) {
  if (!Enter(UsbEntryPoint::Write)) return UsbFailure;
  OpenDevice* open = Find(handle);
  // Unlike Read and RxQueue, a write needs the session to still be current, even if bytes remain
  // queued.
  if (open == nullptr || !Collect(*open)) return UsbFailure;
  if (!open->device->HostWrote({buffer, length})) return UsbFailure;
  bytesWritten = length;
  return UsbSuccess;
}

UsbStatus SimulatedBus::Flush(UsbHandle handle, std::uint8_t /*transmit*/, std::uint8_t receive) {
  if (!Enter(UsbEntryPoint::Flush)) return UsbFailure;
  OpenDevice* open = Find(handle);
  if (open == nullptr || !Collect(*open) || open->device->faults.failFlush) return UsbFailure;
  // The transmit argument is ignored. Only a nonzero receive flag clears both the device's pending
  // output and the handle's queue.
  if (receive != 0) {
    open->device->HostFlushed();
    open->received.clear();
  }
  return UsbSuccess;
}

UsbStatus SimulatedBus::RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                                std::uint32_t& queueStatus) {
  if (!Enter(UsbEntryPoint::RxQueue)) return UsbFailure;
  OpenDevice* open = Find(handle);
  if (open == nullptr) return UsbFailure;
  const bool current = Collect(*open);
  // Reports the same drain rule as Read; queueStatus is always 0 here.
  if (!current && open->received.empty()) return UsbFailure;
  bytesQueued = static_cast<std::uint32_t>(open->received.size());
  queueStatus = 0;
  return UsbSuccess;
}

}  // namespace nerova
