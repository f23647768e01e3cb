/*
 * Implements the UsbLibrary interface over devices reached as sockets in a bus directory. Each
 * count checks the directory and each socket, and identifies every device over a short-lived
 * connection to fill a snapshot of serial, product and path. Open sends an open request on a new
 * connection and keeps it under a handle. Write and Flush send a request and wait for the reply,
 * queuing any received-data frames that arrive first. Read and RxQueue drain those frames into the
 * same per-device queue. Refusals are told on the message stream once per distinct reason.
 */
#include "usb/virtual_bus_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "usb/bus_directory.h"

namespace nerova {
namespace {

constexpr std::string_view IdentifyReplies = "i";
constexpr std::string_view OpenDeviceFrames = "owfR";

// Gives several successive receives one shared time budget; RemainingMs never goes below 0, which
// the callers treat as time up.
class Deadline {
 public:
  explicit Deadline(int timeoutMs)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  int RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace

VirtualBusLibrary::VirtualBusLibrary(std::string directory, std::ostream& messages)
    : directory_(std::move(directory)), messages_(messages) {}

VirtualBusLibrary::~VirtualBusLibrary() = default;

void VirtualBusLibrary::Refuse(const std::string& reason) {
  // Deduplicates on the reason text, so one bad socket is told only once however often it is
  // counted.
  if (!refusalsTold_.insert(reason).second) return;
  messages_ << "nerova: virtual bus refused: " << reason << '\n';
  messages_.flush();
}

bool VirtualBusLibrary::BusUsable() {
  // A missing directory quietly means no devices; only a directory that exists but fails the check
  // is told.
  if (!PathExists(directory_)) return false;
  std::string reason;
  if (CheckBusDirectory(directory_, reason)) return true;
  Refuse(reason);
  return false;
}

bool VirtualBusLibrary::Identify(const std::string& path, Device& device) {
  auto connection = BusConnection::Connect(path, IdentifyReplies);
  if (!connection || !connection->Send(frame::Identify)) return false;
  Frame reply;
  // A device that does not answer in time is left out without a message.
  if (connection->Receive(reply, IdentifyTimeoutMs) != BusConnection::Received::Frame) {
    return false;
  }
  if (!ParseIdentifyPayload(reply.payload, device.serial, device.product)) {
    Refuse(path + ": malformed answer to identify");
    return false;
  }
  device.socketPath = path;
  return true;
}

UsbStatus VirtualBusLibrary::DeviceCount(std::uint32_t& count) {
  // The snapshot is rebuilt on every count, and a count always succeeds, giving 0 when the bus is
  // unusable.
  snapshot_.clear();
  if (BusUsable()) {
    for (const std::string& name : ListBusSocketNames(directory_)) {
      const std::string path = directory_ + "/" + name;
      std::string reason;
      if (!CheckBusSocket(path, reason)) {
        Refuse(reason);
        continue;
      }
      Device device;
      // Sockets that fail the check are told and skipped, and ones that do not identify are
      // skipped, so the count covers only identified devices.
      if (Identify(path, device)) snapshot_.push_back(std::move(device));
    }
  }
  count = static_cast<std::uint32_t>(snapshot_.size());
  return UsbSuccess;
}

UsbStatus VirtualBusLibrary::DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) {
  if (index >= snapshot_.size()) return UsbFailure;
  const Device& device = snapshot_[index];
  const std::string* text = nullptr;
  if (option == SerialNumberOption) text = &device.serial;
  if (option == ProductStringOption) text = &device.product;
  if (text == nullptr) return UsbFailure;
  // Text longer than the buffer is cut to DeviceStringSize - 1 bytes so the NUL fits; no
  // connection is made.
  const std::size_t length = std::min(text->size(), DeviceStringSize - 1);
  std::memcpy(buffer, text->data(), length);
  buffer[length] = '\0';
  return UsbSuccess;
}

UsbStatus VirtualBusLibrary::Open(std::uint32_t index, UsbHandle& handle) {
  // The bus and socket are checked again because either may have changed since the count.
  if (index >= snapshot_.size() || !BusUsable()) return UsbFailure;
  const std::string& path = snapshot_[index].socketPath;
  std::string reason;
  if (!CheckBusSocket(path, reason)) {
    Refuse(reason);
    return UsbFailure;
  }
  auto connection = BusConnection::Connect(path, OpenDeviceFrames);
  if (!connection || !connection->Send(frame::Open)) return UsbFailure;
  Frame reply;
  // Success requires an OpenReply whose payload is the single status byte 0.
  if (connection->Receive(reply, ReplyTimeoutMs) != BusConnection::Received::Frame ||
      reply.type != frame::OpenReply || reply.payload.size() != 1 || reply.payload[0] != 0) {
    return UsbFailure;
  }
  handle = nextHandle_++;
  open_[handle].connection = std::move(connection);
  return UsbSuccess;
}

UsbStatus VirtualBusLibrary::Close(UsbHandle handle) {
  return open_.erase(handle) == 1 ? UsbSuccess : UsbFailure;
}

VirtualBusLibrary::OpenDevice* VirtualBusLibrary::Find(UsbHandle handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : &found->second;
}

bool VirtualBusLibrary::Accept(OpenDevice& device, const Frame& frame) {
  // Any frame other than received data ends the connection, which later calls then see through
  // Ended.
  if (frame.type != frame::Received) {
    device.connection->End();
    return false;
  }
  device.received.insert(device.received.end(), frame.payload.begin(), frame.payload.end());
  // Empty data frames do not count as an arrival for RxQueue.
  if (!frame.payload.empty()) device.receivedSinceQueueCheck = true;
  return true;
}

void VirtualBusLibrary::Drain(OpenDevice& device) {
  Frame frame;
  // A zero time-out takes only frames already waiting.
  while (device.connection->Receive(frame, 0) == BusConnection::Received::Frame) {
    if (!Accept(device, frame)) return;
  }
}

bool VirtualBusLibrary::AwaitReply(OpenDevice& device, std::uint8_t type, std::uint8_t& status) {
  const Deadline deadline(ReplyTimeoutMs);
  Frame frame;
  for (;;) {
    const auto received = device.connection->Receive(frame, deadline.RemainingMs());
    if (received != BusConnection::Received::Frame) {
      device.connection->End();
      return false;
    }
    // Data frames arriving before the reply are queued through Accept, so no received bytes are
    // lost while waiting.
    if (frame.type == type && frame.payload.size() == 1) {
      status = frame.payload[0];
      return true;
    }
    if (!Accept(device, frame)) return false;
  }
}

UsbStatus VirtualBusLibrary::Write(UsbHandle handle, const std::uint8_t* buffer,
                                   std::uint32_t length, std::uint32_t& bytesWritten) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  // Frames already waiting are kept before a failed send could end the connection.
  Drain(*device);
  // Payloads above MaxFramePayload are refused before anything is sent.
  if (device->connection->Ended() || length > MaxFramePayload) return UsbFailure;
  // The status starts nonzero so that only an explicit 0 from the device counts as success.
  std::uint8_t status = 1;
  if (!device->connection->Send(frame::Write, buffer, length) ||
      !AwaitReply(*device, frame::WriteReply, status) || status != 0) {
    return UsbFailure;
  }
  bytesWritten = length;
  return UsbSuccess;
}

UsbStatus VirtualBusLibrary::Flush(UsbHandle handle, std::uint8_t, std::uint8_t) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  Drain(*device);
  if (device->connection->Ended()) return UsbFailure;
  std::uint8_t status = 1;
  if (!device->connection->Send(frame::Flush) || !AwaitReply(*device, frame::FlushReply, status)) {
    return UsbFailure;
  }
  // Once a reply has arrived the queue is cleared whatever its status; both the transmit and the
  // receive arguments are ignored.
  device->received.clear();
  return status == 0 ? UsbSuccess : UsbFailure;
}

UsbStatus VirtualBusLibrary::RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                                     std::uint32_t& queueStatus) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  Drain(*device);
  // Nothing new: wait briefly for the device, so that callers polling the queue sleep.
  if (!device->receivedSinceQueueCheck && device->connection->AwaitIncoming(QueueWaitMs)) {
    Drain(*device);
  }
  device->receivedSinceQueueCheck = false;
  // Bytes queued before the connection ended are still reported; failure comes only when none are
  // left.
  if (device->received.empty() && device->connection->Ended()) return UsbFailure;
  bytesQueued = static_cast<std::uint32_t>(device->received.size());
  queueStatus = 0;
  return UsbSuccess;
}

UsbStatus VirtualBusLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                  std::uint32_t& bytesRead) {
  OpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  Drain(*device);
  const Deadline deadline(ReadWaitMs);
  Frame frame;
  // Stops when enough bytes are queued, when the connection ends, when the deadline passes, or
  // when no frame comes. Accept's result is not needed, since a frame that ends the connection
  // also ends this loop.
  while (device->received.size() < length && !device->connection->Ended()) {
    const int left = deadline.RemainingMs();
    if (left == 0) break;
    if (device->connection->Receive(frame, left) != BusConnection::Received::Frame) break;
    Accept(*device, frame);
  }
  // With 3 bytes queued on an ended connection, a request for 8 returns those 3 as success, and
  // the next call fails.
  if (device->received.empty() && device->connection->Ended()) return UsbFailure;

  const auto taken =
      static_cast<std::uint32_t>(std::min<std::size_t>(length, device->received.size()));
  std::copy_n(device->received.begin(), taken, buffer);
  device->received.erase(device->received.begin(), device->received.begin() + taken);
  bytesRead = taken;
  return UsbSuccess;
}

}  // namespace nerova
