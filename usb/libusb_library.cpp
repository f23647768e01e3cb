#include "usb/libusb_library.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nerova {
namespace {

constexpr std::uint8_t TransferTypeMask = 0x03;
constexpr std::uint8_t BulkTransferType = 0x02;
constexpr std::uint8_t DirectionIn = 0x80;
constexpr std::uint16_t DefaultPacketSize = 64;

struct BulkEndpoints {
  std::uint8_t in = 0;
  std::uint8_t out = 0;
  std::uint16_t inPacketSize = 0;
  std::uint16_t outPacketSize = 0;
};

// The first bulk IN and the first bulk OUT endpoint; false unless both are there.
bool PickBulkEndpoints(const std::vector<LibusbEndpoint>& endpoints, BulkEndpoints& picked) {
  bool haveIn = false;
  bool haveOut = false;
  for (const LibusbEndpoint& endpoint : endpoints) {
    if ((endpoint.attributes & TransferTypeMask) != BulkTransferType) continue;
    const std::uint16_t size =
        endpoint.maxPacketSize > 0 ? endpoint.maxPacketSize : DefaultPacketSize;
    if ((endpoint.address & DirectionIn) != 0 && !haveIn) {
      picked.in = endpoint.address;
      picked.inPacketSize = size;
      haveIn = true;
    } else if ((endpoint.address & DirectionIn) == 0 && !haveOut) {
      picked.out = endpoint.address;
      picked.outPacketSize = size;
      haveOut = true;
    }
  }
  return haveIn && haveOut;
}

}  // namespace

// One claimed device and its reader thread. The receive queue and the `gone` flag
// are shared with the reader under `mutex_`.
class LibusbLibrary::OpenDevice {
 public:
  OpenDevice(LibusbCalls& calls, LibusbHandle* handle, const BulkEndpoints& endpoints)
      : calls_(calls), handle_(handle), endpoints_(endpoints) {
    reader_ = std::thread([this] { ReadLoop(); });
  }

  // Stops the reader, disables the device and gives it back; false when the device
  // refused the disable request or the release for a reason other than being gone.
  bool Shut() {
    stop_ = true;
    reader_.join();
    const int disabled = Vendor(vendor_request::Disable);
    const int released = calls_.ReleaseInterface(handle_, InterfaceNumber);
    calls_.Close(handle_);
    const auto failed = [](int result) { return result < 0 && result != LIBUSB_ERROR_NO_DEVICE; };
    return !failed(disabled) && !failed(released);
  }

  int Vendor(std::uint16_t value) {
    return calls_.ControlOut(handle_, vendor_request::RequestType, vendor_request::Request, value,
                             0, ControlTimeoutMs);
  }

  UsbStatus Write(const std::uint8_t* buffer, std::uint32_t length) {
    if (Gone()) return UsbFailure;
    std::vector<std::uint8_t> bytes(buffer, buffer + length);
    if (length > 0) {
      int transferred = 0;
      const int result = calls_.Bulk(handle_, endpoints_.out, bytes.data(),
                                     static_cast<int>(length), transferred, WriteTimeoutMs);
      if (result < 0 || transferred != static_cast<int>(length)) return UsbFailure;
    }
    if (length % endpoints_.outPacketSize == 0) {
      int transferred = 0;
      if (calls_.Bulk(handle_, endpoints_.out, bytes.data(), 0, transferred, WriteTimeoutMs) < 0) {
        return UsbFailure;
      }
    }
    return UsbSuccess;
  }

  UsbStatus Flush(bool receive) {
    if (Gone()) return UsbFailure;
    if (Vendor(vendor_request::Flush) < 0) return UsbFailure;
    if (receive) {
      std::lock_guard lock(mutex_);
      received_.clear();
    }
    return UsbSuccess;
  }

  // The bytes queued; false once the device is gone and the queue is empty.
  bool Queued(std::uint32_t& count) {
    std::lock_guard lock(mutex_);
    count = static_cast<std::uint32_t>(received_.size());
    return !(gone_ && received_.empty());
  }

  bool Take(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& taken) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(ReadWaitMs),
                      [&] { return gone_ || received_.size() >= length; });
    if (gone_ && received_.empty()) return false;
    taken = static_cast<std::uint32_t>(std::min<std::size_t>(length, received_.size()));
    std::copy_n(received_.begin(), taken, buffer);
    received_.erase(received_.begin(), received_.begin() + taken);
    return true;
  }

 private:
  bool Gone() {
    std::lock_guard lock(mutex_);
    return gone_;
  }

  void ReadLoop() {
    std::vector<std::uint8_t> packet(endpoints_.inPacketSize);
    while (!stop_) {
      int transferred = 0;
      const int result = calls_.Bulk(handle_, endpoints_.in, packet.data(),
                                     static_cast<int>(packet.size()), transferred, ReaderTimeoutMs);
      const bool failed = result < 0 && result != LIBUSB_ERROR_TIMEOUT;
      {
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), packet.begin(), packet.begin() + transferred);
        if (failed) gone_ = true;
      }
      if (transferred > 0 || failed) arrived_.notify_all();
      if (failed) return;
    }
  }

  LibusbCalls& calls_;
  LibusbHandle* const handle_;
  const BulkEndpoints endpoints_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::uint8_t> received_;
  bool gone_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

LibusbLibrary::LibusbLibrary(std::shared_ptr<LibusbCalls> calls, std::uint16_t vendorId,
                             std::uint16_t productId, std::ostream& messages)
    : owned_(std::move(calls)), calls_(*owned_), vendorId_(vendorId), productId_(productId) {
  const int result = calls_.Init();
  started_ = result == 0;
  if (!started_) {
    messages << "nerova: USB access through libusb failed to start (" << libusb_error_name(result)
             << "); real devices are not counted\n";
    messages.flush();
  }
}

LibusbLibrary::~LibusbLibrary() {
  for (auto& [handle, device] : open_) device->Shut();
  open_.clear();
  ReleaseSnapshot();
  if (started_) calls_.Exit();
}

void LibusbLibrary::ReleaseSnapshot() {
  for (const LibusbDeviceEntry& entry : snapshot_) calls_.Unref(entry.device);
  snapshot_.clear();
}

LibusbLibrary::OpenDevice* LibusbLibrary::Find(UsbHandle handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : found->second.get();
}

UsbStatus LibusbLibrary::DeviceCount(std::uint32_t& count) {
  ReleaseSnapshot();
  if (!started_) return UsbFailure;
  std::vector<LibusbDeviceEntry> attached;
  const int result = calls_.ListDevices(attached);
  for (const LibusbDeviceEntry& entry : attached) {
    if (result == 0 && entry.vendorId == vendorId_ && entry.productId == productId_) {
      snapshot_.push_back(entry);
    } else {
      calls_.Unref(entry.device);
    }
  }
  if (result < 0) return UsbFailure;
  count = static_cast<std::uint32_t>(snapshot_.size());
  return UsbSuccess;
}

UsbStatus LibusbLibrary::DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) {
  if (index >= snapshot_.size()) return UsbFailure;
  const LibusbDeviceEntry& entry = snapshot_[index];
  if (option != SerialNumberOption && option != ProductStringOption) return UsbFailure;
  const std::uint8_t descriptor =
      option == SerialNumberOption ? entry.serialIndex : entry.productIndex;
  if (descriptor == 0) return UsbFailure;

  LibusbHandle* handle = nullptr;
  if (calls_.Open(entry.device, handle) < 0) return UsbFailure;
  char text[DeviceStringSize] = {};
  const int length = calls_.StringAscii(handle, descriptor, text, sizeof text);
  calls_.Close(handle);
  if (length < 0) return UsbFailure;
  const auto kept = std::min<std::size_t>(static_cast<std::size_t>(length), DeviceStringSize - 1);
  std::copy_n(text, kept, buffer);
  buffer[kept] = '\0';
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Open(std::uint32_t index, UsbHandle& handle) {
  if (index >= snapshot_.size()) return UsbFailure;
  LibusbDevice* device = snapshot_[index].device;

  std::vector<LibusbEndpoint> endpoints;
  BulkEndpoints bulk;
  if (calls_.InterfaceEndpoints(device, InterfaceNumber, endpoints) < 0 ||
      !PickBulkEndpoints(endpoints, bulk)) {
    return UsbFailure;
  }

  LibusbHandle* native = nullptr;
  if (calls_.Open(device, native) < 0) return UsbFailure;
  const int detach = calls_.SetAutoDetach(native);
  if ((detach < 0 && detach != LIBUSB_ERROR_NOT_SUPPORTED) ||
      calls_.ClaimInterface(native, InterfaceNumber) < 0) {
    calls_.Close(native);
    return UsbFailure;
  }
  if (calls_.ControlOut(native, vendor_request::RequestType, vendor_request::Request,
                        vendor_request::Enable, 0, ControlTimeoutMs) < 0) {
    calls_.ReleaseInterface(native, InterfaceNumber);
    calls_.Close(native);
    return UsbFailure;
  }

  handle = nextHandle_++;
  open_[handle] = std::make_unique<OpenDevice>(calls_, native, bulk);
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Close(UsbHandle handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return UsbFailure;
  const bool shut = found->second->Shut();
  open_.erase(found);
  return shut ? UsbSuccess : UsbFailure;
}

UsbStatus LibusbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                              std::uint32_t& bytesRead) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  std::uint32_t taken = 0;
  if (!device->Take(buffer, length, taken)) return UsbFailure;
  bytesRead = taken;
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t& bytesWritten) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  const UsbStatus status = device->Write(buffer, length);
  if (status == UsbSuccess) bytesWritten = length;
  return status;
}

UsbStatus LibusbLibrary::Flush(UsbHandle handle, std::uint8_t, std::uint8_t receive) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  return device->Flush(receive != 0);
}

UsbStatus LibusbLibrary::RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                                 std::uint32_t& queueStatus) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  std::uint32_t queued = 0;
  if (!device->Queued(queued)) return UsbFailure;
  bytesQueued = queued;
  queueStatus = 0;
  return UsbSuccess;
}

}  // namespace nerova
