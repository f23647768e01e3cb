#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <string>

#include "accessory/simulated_accessory.h"
#include "sim/bus_presence.h"
#include "usb/bus_connection.h"
#include "usb/bus_listener.h"

namespace nerova {

// One simulated accessory standing on the virtual bus: listens at its socket while
// the accessory is on the bus, answers identify, lets one host open it, and turns
// W and F frames into the accessory's device-side calls and its reply bytes into R
// frames. When the accessory leaves the bus (a restart) the open connection is
// closed and the socket removed until it comes back.
class BusDevice {
 public:
  // Events (leaving and coming back) are told on `events`, one line each.
  BusDevice(SimulatedAccessory& accessory, std::string socketPath, std::ostream& events);
  ~BusDevice();

  // Puts the device on the bus; false, with the reason, when the socket cannot be
  // had (for instance a live device already uses the name).
  bool Start(std::string& reason);
  // Serves whatever comes within maxWaitMs (0: only what is waiting now). False, with
  // the reason, when the device cannot come back onto the bus.
  bool Step(int maxWaitMs, std::string& reason);
  // Leaves the bus: closes every connection and removes the socket.
  void Stop();

  const std::string& SocketPath() const { return socketPath_; }

 private:
  struct Client {
    std::unique_ptr<BusConnection> connection;
    bool open = false;
  };

  // Follows the accessory onto and off the bus; false when it cannot come back.
  bool FollowBusPresence(std::string& reason);
  // Answers one frame; false when the connection is to end.
  bool Serve(Client& client, const Frame& frame);
  // Sends the accessory's ready bytes to the open host, if any.
  void Deliver();
  std::list<Client>::iterator Drop(std::list<Client>::iterator client);
  int WaitTime(int maxWaitMs);

  SimulatedAccessory& accessory_;
  const std::string socketPath_;
  std::ostream& events_;
  BusPresence presence_;
  BusListener listener_;
  std::list<Client> clients_;
  Client* openClient_ = nullptr;
  std::uint32_t openSession_ = 0;
};

}  // namespace nerova
