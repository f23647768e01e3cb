#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "usb/bus_connection.h"
#include "usb/bus_listener.h"

namespace nerova {

// A device on the virtual bus played by a test: it answers identify with its
// strings and open with `openStatus`, and hands every later frame of an open
// connection to the handler, which answers as the test needs.
class ScriptedBusDevice {
 public:
  using Handler = std::function<void(BusConnection& connection, const Frame& frame)>;

  ScriptedBusDevice(const std::string& path, std::string serial, std::string product,
                    Handler handler = {}, std::uint8_t openStatus = 0);
  ~ScriptedBusDevice();

  bool Listening() const { return listener_.Listening(); }

  // Sends a frame's header and payload as raw bytes, so tests can break the protocol.
  static void SendRaw(BusConnection& connection, std::uint8_t type, std::uint32_t length,
                      const std::vector<std::uint8_t>& payload = {});

 private:
  void Run();
  void Serve(BusConnection& connection);

  BusListener listener_;
  std::string serial_;
  std::string product_;
  Handler handler_;
  std::uint8_t openStatus_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Leaves a socket file at path that nobody listens on, as a device that died does.
void LeaveStaleSocket(const std::string& path);

// Answers every write with status 0 and nothing else.
void AcceptWrites(BusConnection& connection, const Frame& frame);

}  // namespace nerova
