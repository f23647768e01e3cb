/*
 * Carries virtual-bus frames over a non-blocking Unix stream socket. Send encodes one frame with
 * AppendFrame and writes it before a deadline, while Receive feeds socket bytes into the
 * FrameParser until a whole frame is ready; each call builds its own deadline with DeadlineAfter
 * and waits through WaitFor. Any failure, including a protocol error, closes the descriptor, after
 * which Ended reports true.
 */
#include "usb/bus_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace nerova {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineAfter(int timeoutMs) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Clamps at 0, so a passed deadline reads as no time left rather than as a negative poll timeout,
// which poll would take as waiting without limit.
int RemainingMs(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd; false when the time is up.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

}  // namespace

BusConnection::BusConnection(int fd, std::string_view acceptedTypes)
    : fd_(fd), parser_(acceptedTypes) {
  // Sets O_NONBLOCK whatever the descriptor came with, because the loops below rely on send and
  // recv returning EAGAIN instead of blocking.
  if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

BusConnection::~BusConnection() { End(); }

std::unique_ptr<BusConnection> BusConnection::Connect(const std::string& path,
                                                      std::string_view acceptedTypes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy needs room for the terminating zero, so a path of exactly sizeof sun_path bytes is
  // refused.
  if (path.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<BusConnection>(fd, acceptedTypes);
}

bool BusConnection::Send(std::uint8_t type, const std::uint8_t* payload, std::size_t length) {
  if (Ended()) return false;
  std::vector<std::uint8_t> bytes;
  if (!AppendFrame(bytes, type, payload, length)) return false;

  // One deadline covers the whole frame, so a peer taking a few bytes at a time cannot stretch the
  // send past the timeout.
  const Deadline deadline = DeadlineAfter(BusSendTimeoutMs);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int left = RemainingMs(deadline);
      if (left > 0 && WaitFor(fd_, POLLOUT, left)) continue;
    }
    // A send of 0 bytes, a hard error or a timeout all land here; the frame may be partly written,
    // so the stream cannot be resynchronised.
    End();
    return false;
  }
  return true;
}

BusConnection::Received BusConnection::Receive(Frame& out, int timeoutMs) {
  const Deadline deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    if (Ended()) return Received::Ended;
    switch (parser_.Next(out)) {
      case FrameParser::Result::Frame:
        return Received::Frame;
      case FrameParser::Result::Error:
        End();
        return Received::Ended;
      case FrameParser::Result::NeedMore:
        break;
    }
    // Checked only once the parser has no complete frame, so frames that arrived before the peer
    // closed are still delivered.
    if (peerClosed_) {
      End();
      return Received::Ended;
    }

    std::uint8_t chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      parser_.Feed(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      peerClosed_ = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      End();
      return Received::Ended;
    }
    const int left = RemainingMs(deadline);
    // With timeoutMs 0 the deadline has already passed, so once the waiting bytes are drained this
    // returns Timeout without polling.
    if (left == 0 || !WaitFor(fd_, POLLIN, left)) return Received::Timeout;
  }
}

bool BusConnection::AwaitIncoming(int timeoutMs) {
  return !Ended() && WaitFor(fd_, POLLIN, timeoutMs);
}

void BusConnection::End() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace nerova
