/*
 * Runs a scripted test device on a listener thread, which serves each accepted connection frame by
 * frame until the connection ends or the object is destroyed. Identify and open are answered from
 * the stored strings and status until an open succeeds. Every other frame goes to the handler, and
 * an empty handler is replaced by AcceptWrites. SendRaw and LeaveStaleSocket build malformed
 * traffic and dead socket files by hand.
 */
#include "tests/usb/scripted_bus_device.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace nerova {

ScriptedBusDevice::ScriptedBusDevice(const std::string& path, std::string serial,
                                     std::string product, Handler handler, std::uint8_t openStatus)
    : serial_(std::move(serial)),
      product_(std::move(product)),
      handler_(handler ? std::move(handler) : Handler(AcceptWrites)),
      openStatus_(openStatus) {
  std::string reason;
  // If Listen fails, no thread starts: Listening() then reports false and the destructor has
  // nothing to join.
  if (listener_.Listen(path, reason)) thread_ = std::thread([this] { Run(); });
}

ScriptedBusDevice::~ScriptedBusDevice() {
  // This is set before joining so that both Run and a Serve loop still in progress see it and
  // return.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ScriptedBusDevice::Run() {
  while (!stop_) {
    auto connection = listener_.Accept(10, HostFrames);
    if (connection) Serve(*connection);
  }
}

void ScriptedBusDevice::Serve(BusConnection& connection) {
  bool open = false;
  Frame frame;
  while (!stop_) {
    const auto received = connection.Receive(frame, 10);
    if (received == BusConnection::Received::Ended) return;
    if (received == BusConnection::Received::Timeout) continue;
    if (frame.type == frame::Identify && !open) {
      const auto payload = IdentifyPayload(serial_, product_);
      connection.Send(frame::IdentifyReply, payload.data(), payload.size());
    } else if (frame.type == frame::Open && !open) {
      connection.Send(frame::OpenReply, &openStatus_, 1);
      // Only status 0 counts as opened; after that, identify and open frames fall through to the
      // handler.
      open = openStatus_ == 0;
    } else {
      handler_(connection, frame);
    }
  }
}

void ScriptedBusDevice::SendRaw(BusConnection& connection, std::uint8_t type, std::uint32_t length,
                                const std::vector<std::uint8_t>& payload) {
  // The header is the type byte followed by the length in big-endian order. The length is taken as
  // given rather than from the payload, so 300 sends 0, 0, 1, 0x2C whatever the payload holds.
  std::vector<std::uint8_t> bytes = {
      type, static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  ::send(connection.Descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void AcceptWrites(BusConnection& connection, const Frame& frame) {
  const std::uint8_t ok = 0;
  if (frame.type == frame::Write) connection.Send(frame::WriteReply, &ok, 1);
  if (frame.type == frame::Flush) connection.Send(frame::FlushReply, &ok, 1);
}

}  // namespace nerova

namespace nerova {

void LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
}

}  // namespace nerova
