/*
 * Sets up the device side's listening socket in the bus directory and hands out one BusConnection
 * per accepted host. Listen first decides whether an existing entry at the path may be replaced,
 * then binds under a narrowed umask; Stop closes the socket and removes its file, and the
 * destructor calls it.
 */
#include "usb/bus_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "usb/bus_directory.h"

namespace nerova {
namespace {

// 0 when a device accepts connections at the address, else the connect error
// (ECONNREFUSED for a stale socket nobody listens on).
int ProbeSocket(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // The socket is non-blocking, so a live listener with a full backlog may report EAGAIN instead
  // of accepting; Listen counts that as live too.
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = result == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

BusListener::~BusListener() { Stop(); }

bool BusListener::Listen(const std::string& path, std::string& reason) {
  Stop();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    reason = path + ": the path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  if (PathExists(path)) {
    if (!CheckBusSocket(path, reason)) return false;
    const int probe = ProbeSocket(address);
    // Only a refused connection shows that nobody listens; any other result, success included,
    // leaves the existing socket in place.
    if (probe != ECONNREFUSED) {
      reason = path + (probe == 0 || probe == EAGAIN ? ": a live device already uses this name"
                                                     : std::string(": ") + std::strerror(probe));
      return false;
    }
    ::unlink(path.c_str());
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    reason = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // With umask 0177 the bound socket file gets mode 0600, so only its owner can connect.
  const mode_t previous = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Saved at once so the bind error survives the calls that follow.
  const int bindError = errno;
  ::umask(previous);
  if (!bound || ::listen(fd, 8) != 0) {
    reason = path + ": " + std::strerror(bound ? errno : bindError);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::unique_ptr<BusConnection> BusListener::Accept(int timeoutMs, std::string_view acceptedTypes) {
  if (fd_ < 0) return nullptr;
  pollfd entry{fd_, POLLIN, 0};
  // A timeout or a poll error yields null, as does a failed accept4 below.
  if (::poll(&entry, 1, timeoutMs) <= 0) return nullptr;
  const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (connection < 0) return nullptr;
  return std::make_unique<BusConnection>(connection, acceptedTypes);
}

void BusListener::Stop() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
}

}  // namespace nerova
