#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "usb/bus_connection.h"

namespace nerova {

// The device side's listening socket in the bus directory.
class BusListener {
 public:
  BusListener() = default;
  ~BusListener();
  BusListener(const BusListener&) = delete;
  BusListener& operator=(const BusListener&) = delete;

  // Listens at path. Refuses (false, with the reason) when a live device already
  // accepts connections there or the name is taken by something that is not our
  // socket; a stale socket nobody answers on is replaced.
  bool Listen(const std::string& path, std::string& reason);
  // Waits up to timeoutMs for a host; null when none came.
  std::unique_ptr<BusConnection> Accept(int timeoutMs, std::string_view acceptedTypes);
  // Stops listening and removes the socket.
  void Stop();

  bool Listening() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The frame types a device receives.
inline constexpr std::string_view HostFrames = "IOWF";

}  // namespace nerova
