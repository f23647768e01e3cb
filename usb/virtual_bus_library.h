#pragma once

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "devlink/usb_library.h"
#include "usb/bus_connection.h"

namespace nerova {

// The host side of the virtual bus: each socket of the bus directory that answers
// the identify frame is one device. Refusals of the directory or of a socket are
// told on `messages` (standard error in the programs).
class VirtualBusLibrary final : public UsbLibrary {
 public:
  // `directory` is where the bus is; BusDirectoryPath() in the programs.
  VirtualBusLibrary(std::string directory, std::ostream& messages);
  ~VirtualBusLibrary() override;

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

  // Longest waits for a device's answer to identify, open, write and flush.
  static constexpr int IdentifyTimeoutMs = 500;
  static constexpr int ReplyTimeoutMs = 1000;
  // Longest wait of a read for more received bytes.
  static constexpr int ReadWaitMs = 100;
  // Longest wait of a queue check that finds no bytes received since the previous one.
  static constexpr int QueueWaitMs = 1;

 private:
  struct Device {
    std::string socketPath;
    std::string serial;
    std::string product;
  };
  struct OpenDevice {
    std::unique_ptr<BusConnection> connection;
    std::deque<std::uint8_t> received;
    // Bytes came since the previous queue check.
    bool receivedSinceQueueCheck = false;
  };

  // Tells a refusal once per reason.
  void Refuse(const std::string& reason);
  // False when there is no bus or it is refused.
  bool BusUsable();
  bool Identify(const std::string& path, Device& device);
  OpenDevice* Find(UsbHandle handle);
  // Handles one frame arriving on an open connection; false when it breaks the protocol.
  bool Accept(OpenDevice& device, const Frame& frame);
  // Takes every frame already waiting.
  void Drain(OpenDevice& device);
  // Waits for the device's reply of `type`, keeping R frames that come first.
  bool AwaitReply(OpenDevice& device, std::uint8_t type, std::uint8_t& status);

  std::string directory_;
  std::ostream& messages_;
  std::set<std::string> refusalsTold_;
  std::vector<Device> snapshot_;
  std::map<UsbHandle, OpenDevice> open_;
  UsbHandle nextHandle_ = 0;
};

}  // namespace nerova
