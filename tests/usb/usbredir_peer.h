#pragma once

#include <usbredirparser.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nerova {

// QEMU's side of usbredir, for tests: a usbredirparser without the usb_host flag on
// a Unix socket connected to the device, announcing QEMU's capabilities. Sends are
// queued until Pump; everything the device sends is recorded.
class UsbredirPeer {
 public:
  explicit UsbredirPeer(const std::string& socketPath);
  ~UsbredirPeer();
  UsbredirPeer(const UsbredirPeer&) = delete;
  UsbredirPeer& operator=(const UsbredirPeer&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Writes what is queued, then reads what arrives within timeoutMs (0: what is
  // there now). False once the connection has ended.
  bool Pump(int timeoutMs = 0);

  std::uint64_t Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint16_t length,
                        std::vector<std::uint8_t> out = {});
  std::uint64_t BulkOut(std::vector<std::uint8_t> packet);
  std::uint64_t BulkIn(std::uint32_t length);
  void Cancel(std::uint64_t id);
  std::uint64_t SetConfiguration(std::uint8_t value);
  std::uint64_t GetConfiguration();

  // The answer to one request: its status, the length the device gave (for a
  // configuration status: the configuration) and the data.
  struct Completion {
    std::uint8_t status;
    std::uint32_t length;
    std::vector<std::uint8_t> data;
  };
  std::map<std::uint64_t, Completion> completions;
  // In order: "ep_info", "interface_info", "connect", "disconnect", "configuration".
  std::vector<std::string> events;
  // The last device-connect, endpoint and interface info, unpacked.
  struct Connect {
    int speed = -1;
    int deviceClass = -1;
    int vendorId = -1;
    int productId = -1;
    int bcdDevice = -1;
  } connect;
  struct Endpoints {
    std::array<int, 32> type{};
    std::array<int, 32> interface {};
    std::array<int, 32> maxPacketSize{};
  } endpoints;
  struct Interfaces {
    int count = -1;
    std::array<int, 32> interfaceClass{};
  } interfaces;

  usbredirparser* Parser() { return parser_; }

 private:
  friend struct PeerCallbacks;

  int fd_ = -1;
  usbredirparser* parser_ = nullptr;
  std::uint64_t nextId_ = 1;
};

}  // namespace nerova
