#pragma once

// What the socket fuzzers share: a fuzz input read as a script of steps of a local
// program talking to a device's Unix socket, and the client ends of that program.
//
// A script is a sequence of steps, each one byte of kind and its arguments:
//   'c' N          connect client N (modulo the number of clients)
//   's' N HI LO .. client N sends the next HI*256+LO bytes (fewer at the end)
//   'x' N          client N closes its end
//   't' HI LO      the device's clock moves on HI*256+LO milliseconds
//   anything else  nothing; the device is served again

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/fake_clock.h"

namespace nerova::fuzz {

struct Step {
  enum class Kind { Connect, Send, Close, Time, Serve } kind = Kind::Serve;
  std::size_t client = 0;
  std::span<const std::uint8_t> bytes;  // Send
  std::uint32_t milliseconds = 0;       // Time
};

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size, std::size_t clients)
      : data_(data, size), clients_(clients) {}

  bool Next(Step& step) {
    if (at_ >= data_.size()) return false;
    step = Step{};
    switch (data_[at_++]) {
      case 'c':
        step.kind = Step::Kind::Connect;
        step.client = Byte() % clients_;
        break;
      case 's': {
        step.kind = Step::Kind::Send;
        step.client = Byte() % clients_;
        const std::size_t length = std::min<std::size_t>(Word(), data_.size() - at_);
        step.bytes = data_.subspan(at_, length);
        at_ += length;
        break;
      }
      case 'x':
        step.kind = Step::Kind::Close;
        step.client = Byte() % clients_;
        break;
      case 't':
        step.kind = Step::Kind::Time;
        step.milliseconds = Word();
        break;
      default:
        break;
    }
    return true;
  }

 private:
  std::uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }

  std::span<const std::uint8_t> data_;
  std::size_t clients_;
  std::size_t at_ = 0;
};

// A private folder (mode 0700) under $TMPDIR or /tmp for the device's socket, made
// once per process and removed at its exit.
inline const std::string& SocketFolder() {
  // Never destroyed, so it outlives the exit handler that removes the folder.
  static const std::string* const folder = [] {
    const char* temporary = std::getenv("TMPDIR");
    auto* name = new std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
    *name += "/nerova-fuzz-XXXXXX";
    if (::mkdtemp(name->data()) == nullptr) std::abort();
    std::atexit([] { ::rmdir(SocketFolder().c_str()); });
    return name;
  }();
  return *folder;
}

// A client end connected to the socket at path; -1 when nobody listens there.
inline int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) std::abort();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One program's client ends; every step reads away what the device sent, so the
// device never waits for room on a socket.
class Clients {
 public:
  explicit Clients(std::size_t count) : fds_(count, -1) {}
  ~Clients() {
    for (std::size_t i = 0; i < fds_.size(); ++i) Close(i);
  }
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

  std::size_t Count() const { return fds_.size(); }

  void Connect(std::size_t client, const std::string& path) {
    if (fds_[client] < 0) fds_[client] = ConnectTo(path);
  }
  void Send(std::size_t client, std::span<const std::uint8_t> bytes) {
    if (fds_[client] < 0 || bytes.empty()) return;
    if (::send(fds_[client], bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      Close(client);
    }
  }
  void Close(std::size_t client) {
    if (fds_[client] >= 0) ::close(fds_[client]);
    fds_[client] = -1;
  }
  // Reads what every client was sent; a client the device closed is closed.
  void Drain() {
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i] < 0) continue;
      std::uint8_t sink[4096];
      ssize_t got;
      while ((got = ::recv(fds_[i], sink, sizeof sink, MSG_DONTWAIT)) > 0) {
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Close(i);
    }
  }

 private:
  std::vector<int> fds_;
};

// Plays the script against the device listening at path: each step acts on a client
// or on the device's clock, then `serve(reason)` serves the device once; a device
// that fails to be served aborts the run.
template <typename Serve>
void Play(Script& script, Clients& clients, const std::string& path, FakeClock& clock,
          Serve serve) {
  Step step;
  std::string reason;
  while (script.Next(step)) {
    switch (step.kind) {
      case Step::Kind::Connect:
        clients.Connect(step.client, path);
        break;
      case Step::Kind::Send:
        clients.Send(step.client, step.bytes);
        break;
      case Step::Kind::Close:
        clients.Close(step.client);
        break;
      case Step::Kind::Time:
        clock.Advance(step.milliseconds);
        break;
      case Step::Kind::Serve:
        break;
    }
    if (!serve(reason)) std::abort();
    clients.Drain();
  }
}

}  // namespace nerova::fuzz
