// The host's virtual bus library against a hostile device program on the bus. The
// device answers the host's identify connection with the input's first part and its
// open connection with the second, whatever they hold, then stops sending; the rest
// of the input chooses the host's calls on the opened device (writes, queue checks,
// reads, flushes). Every wait of the host ends when the device stops sending, so
// nothing here waits for a timeout.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/socket_script.h"
#include "usb/bus_listener.h"
#include "usb/virtual_bus_library.h"

namespace {

using namespace nerova;

// The device program: to its n-th connection it sends answers[n], then shuts its
// sending side and keeps the connection until it is destroyed.
class HostileDevice {
 public:
  HostileDevice(std::string socketPath, std::vector<std::string> answers)
      : socketPath_(std::move(socketPath)), answers_(std::move(answers)) {
    std::string reason;
    if (!listener_.Listen(socketPath_, reason)) std::abort();
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileDevice() {
    stop_ = true;
    // A connection of our own wakes the device's wait for the next one.
    const int wake = fuzz::ConnectTo(socketPath_);
    thread_.join();
    if (wake >= 0) ::close(wake);
  }

 private:
  void Serve() {
    while (!stop_) {
      auto connection = listener_.Accept(100, HostFrames);
      if (!connection || stop_) continue;
      const std::size_t n = connections_.size();
      if (n < answers_.size() && !answers_[n].empty()) {
        ::send(connection->Descriptor(), answers_[n].data(), answers_[n].size(), MSG_NOSIGNAL);
      }
      ::shutdown(connection->Descriptor(), SHUT_WR);
      connections_.push_back(std::move(connection));
    }
  }

  const std::string socketPath_;
  const std::vector<std::string> answers_;
  BusListener listener_;
  std::vector<std::unique_ptr<BusConnection>> connections_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string& folder = fuzz::SocketFolder();
  FuzzedDataProvider provider(data, size);
  std::string identifyAnswer = provider.ConsumeRandomLengthString();
  std::string openAnswer = provider.ConsumeRandomLengthString();
  HostileDevice device(folder + "/device.sock", {std::move(identifyAnswer), std::move(openAnswer)});

  std::ostringstream messages;
  VirtualBusLibrary library(folder, messages);
  std::uint32_t count = 0;
  if (library.DeviceCount(count) != UsbSuccess || count > 1) std::abort();
  if (count == 0) return 0;
  DeviceStringBuffer text;
  library.DeviceString(0, text, SerialNumberOption);
  library.DeviceString(0, text, ProductStringOption);

  UsbHandle handle = 0;
  if (library.Open(0, handle) != UsbSuccess) return 0;
  while (provider.remaining_bytes() > 0) {
    std::uint32_t done = 0;
    std::uint32_t status = 0;
    switch (provider.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        const std::string bytes = provider.ConsumeRandomLengthString(300);
        library.Write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), done);
        break;
      }
      case 1:
        library.RxQueue(handle, done, status);
        break;
      case 2: {
        std::vector<std::uint8_t> buffer(provider.ConsumeIntegralInRange(0, 600));
        if (library.Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), done) ==
                UsbSuccess &&
            done > buffer.size()) {
          std::abort();
        }
        break;
      }
      case 3:
        library.Flush(handle, 1, 1);
        break;
    }
  }
  library.Close(handle);
  return 0;
}
