#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "usb/bus_frame.h"

namespace nerova {

// One end of a virtual-bus connection: a non-blocking Unix stream socket that sends
// and receives frames. Every wait is bounded by the timeout its caller gives.
class BusConnection {
 public:
  // Takes ownership of a connected socket. `acceptedTypes` lists the frame types
  // this end may receive; any other type ends the connection.
  BusConnection(int fd, std::string_view acceptedTypes);
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  // Connects to the socket at path; null when nobody accepts the connection.
  static std::unique_ptr<BusConnection> Connect(const std::string& path,
                                                std::string_view acceptedTypes);

  // Sends one frame; false (and the connection ended) when it cannot be sent
  // within the send timeout.
  bool Send(std::uint8_t type, const std::uint8_t* payload = nullptr, std::size_t length = 0);

  enum class Received { Frame, Timeout, Ended };
  // Waits up to timeoutMs (0: only what is already waiting) for one complete frame.
  // Ended once the peer closed, the socket failed or a frame broke the protocol.
  Received Receive(Frame& out, int timeoutMs);
  // Waits up to timeoutMs for bytes (or the peer's close) to arrive on the socket;
  // false when the time is up or the connection has ended.
  bool AwaitIncoming(int timeoutMs);

  // Ends the connection from this side.
  void End();
  bool Ended() const { return fd_ < 0; }
  int Descriptor() const { return fd_; }

 private:
  int fd_;
  FrameParser parser_;
  bool peerClosed_ = false;
};

inline constexpr int BusSendTimeoutMs = 1000;

}  // namespace nerova
