#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "sim/bus_presence.h"
#include "sim/usb_faults.h"
#include "sim/usb_function.h"
#include "usb/bus_listener.h"

struct usbredirparser;

namespace nerova {

// One simulated accessory served as a full-speed USB device over the usbredir
// protocol, for QEMU's usb-redir device: the device side listens on a Unix socket
// and QEMU connects as the client (one at a time; after it leaves, the next may come).
//
// Order on the wire: after the hellos, endpoint info, interface info, then
// device-connect; endpoint and interface info again before each configuration or
// alternate-setting status. Bulk IN requests are held until reply bytes exist and
// answered in order; a cancel of a held one is answered "cancelled". A restart of
// the accessory is an unplug: once the reply bytes it made before leaving are taken
// (or it is back), held requests end and device-disconnect goes out; when it is
// back on the bus it connects again with its new identity.
//
// The transport only carries bytes, arrivals and departures: what the device is
// and answers is UsbFunction's, and behind it the accessory's.
class UsbredirDevice {
 public:
  // Events (leaving and coming back) are told on `events`, one line each, as on the
  // virtual bus; the parser's warnings and errors too.
  UsbredirDevice(SimulatedAccessory& accessory, std::string socketPath, std::ostream& events,
                 UsbFaults faults = {});
  ~UsbredirDevice();
  UsbredirDevice(const UsbredirDevice&) = delete;
  UsbredirDevice& operator=(const UsbredirDevice&) = delete;

  // Listens at the socket path (mode 0600). A stale socket there is replaced; any
  // other file, or a socket someone listens on, is refused with the reason.
  bool Start(std::string& reason);
  // Serves whatever comes within maxWaitMs (0: only what is waiting now). False,
  // with the reason, when the device can no longer listen.
  bool Step(int maxWaitMs, std::string& reason);
  // Ends the connection and removes the socket.
  void Stop();

  const std::string& SocketPath() const { return socketPath_; }
  // Whether a peer is connected and the device is plugged in on its side.
  bool Connected() const { return fd_ >= 0; }
  bool Plugged() const { return plugged_; }

 private:
  struct HeldIn {
    std::uint64_t id;
    std::uint32_t length;
  };
  // A bulk IN request answered with data. QEMU drops the answer to a request it
  // cancelled before the answer came, so a cancel of one of these means the bytes
  // never reached the host.
  struct AnsweredIn {
    std::uint64_t id;
    std::vector<std::uint8_t> bytes;
  };
  static constexpr std::size_t AnswersKept = 8;
  friend struct UsbredirCallbacks;

  void Accept();
  void Disconnect();
  void FollowPresence();
  void Plug();
  void Unplug();
  void SendInfo();
  void Deliver();
  void SendBulk(std::uint64_t id, std::uint8_t endpoint, std::uint8_t status,
                std::vector<std::uint8_t> bytes);
  int WaitTime(int maxWaitMs);

  // From the peer.
  void OnControl(std::uint64_t id, const UsbSetup& setup, std::uint8_t endpoint,
                 std::span<const std::uint8_t> out);
  void OnBulk(std::uint64_t id, std::uint8_t endpoint, std::uint32_t length,
              std::span<const std::uint8_t> out);
  void OnCancel(std::uint64_t id);
  void OnConfiguration(std::uint64_t id, std::optional<std::uint8_t> value);
  void OnAltSetting(std::uint64_t id, std::uint8_t interface, std::optional<std::uint8_t> alt);

  SimulatedAccessory& accessory_;
  UsbFunction function_;
  const std::string socketPath_;
  std::ostream& events_;
  BusPresence presence_;
  BusListener listener_;

  int fd_ = -1;
  bool ended_ = false;  // the connection failed or the peer closed it
  usbredirparser* parser_ = nullptr;
  bool helloReceived_ = false;
  bool plugged_ = false;  // device-connect sent, no device-disconnect since
  bool leaving_ = false;  // the accessory left; the unplug waits for its last reply bytes
  std::deque<HeldIn> heldIns_;
  std::deque<AnsweredIn> answeredIns_;  // the latest, newest last
};

}  // namespace nerova
