/*
 * Serves one accessory over a listening socket, and Step is the whole serving loop. Each Step
 * follows the accessory's bus presence, waits in poll on the listener and every client, and
 * accepts new connections. It then drains each client's frames through Serve, drops ended clients,
 * sends the accessory's ready bytes and follows presence again. At most one client is open at a
 * time, through openClient_. The session number taken at open lets a restart close that
 * connection. Drop is the only place that tells the accessory the host closed.
 */
#include "sim/bus_device.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace nerova {
namespace {

// Every reply carries one status byte: 0 for success, 1 for failure.
void Reply(BusConnection& connection, std::uint8_t type, bool ok) {
  const std::uint8_t status = ok ? 0 : 1;
  connection.Send(type, &status, 1);
}

}  // namespace

BusDevice::BusDevice(SimulatedAccessory& accessory, std::string socketPath, std::ostream& events)
    : accessory_(accessory), socketPath_(std::move(socketPath)), events_(events),
      presence_(accessory) {}

BusDevice::~BusDevice() { Stop(); }

bool BusDevice::Start(std::string& reason) {
  // An accessory off the bus at start gets no socket yet; FollowBusPresence starts listening once
  // it is on the bus.
  if (!accessory_.OnBus()) return true;
  return listener_.Listen(socketPath_, reason);
}

void BusDevice::Stop() {
  // Drop returns the next iterator, so erasing while walking the list keeps the loop valid.
  for (auto client = clients_.begin(); client != clients_.end();) client = Drop(client);
  listener_.Stop();
}

std::list<BusDevice::Client>::iterator BusDevice::Drop(std::list<Client>::iterator client) {
  // Only the open client's departure reaches the accessory; a client that only identified leaves
  // without any device-side call.
  if (&*client == openClient_) {
    accessory_.HostClosed();
    openClient_ = nullptr;
  }
  return clients_.erase(client);
}

bool BusDevice::FollowBusPresence(std::string& reason) {
  const BusPresence::Change change = presence_.Follow();
  // The open connection ends when the accessory is off the bus or its session has moved on since
  // Open, which also catches a restart that is already back on the bus.
  if (openClient_ != nullptr && (!presence_.OnBus() || accessory_.Session() != openSession_)) {
    // The last replies go out before the connection closes.
    Deliver();
    // openClient_ points into clients_, and list elements keep their address, so the search finds
    // its iterator for Drop.
    const auto open = std::find_if(clients_.begin(), clients_.end(),
                                   [&](const Client& c) { return &c == openClient_; });
    Drop(open);
  }
  // A departure closes every remaining client, removes the socket and writes one event line.
  if (change.left) {
    Stop();
    TellLeftBus(events_);
  }
  // A restart that left and came back between two looks falls through here after Stop and listens
  // again at once, telling the return.
  if (!presence_.OnBus() || listener_.Listening()) return true;
  if (!listener_.Listen(socketPath_, reason)) return false;
  TellBackOnBus(events_, accessory_);
  return true;
}

void BusDevice::Deliver() {
  if (openClient_ == nullptr) return;
  std::vector<std::uint8_t> bytes;
  accessory_.TakeReadyBytes(bytes);
  // Bytes go out in frames of at most MaxFramePayload: a backlog of two and a half payloads goes
  // out as two full R frames and one half frame.
  for (std::size_t sent = 0; sent < bytes.size(); sent += MaxFramePayload) {
    const std::size_t length = std::min<std::size_t>(MaxFramePayload, bytes.size() - sent);
    openClient_->connection->Send(frame::Received, bytes.data() + sent, length);
  }
}

bool BusDevice::Serve(Client& client, const Frame& frame) {
  BusConnection& connection = *client.connection;
  // Identify is answered for a client not yet open, and returning false then ends that connection.
  if (!client.open && frame.type == frame::Identify) {
    const auto payload = IdentifyPayload(accessory_.Serial(), accessory_.Product());
    connection.Send(frame::IdentifyReply, payload.data(), payload.size());
    return false;
  }
  if (!client.open && frame.type == frame::Open) {
    // Only one host may hold the accessory: an Open while another client is open is refused
    // without calling HostOpened at all.
    const bool opened = openClient_ == nullptr && accessory_.HostOpened();
    Reply(connection, frame::OpenReply, opened);
    // A refused Open also ends the connection.
    if (!opened) return false;
    client.open = true;
    openClient_ = &client;
    openSession_ = accessory_.Session();
    return true;
  }
  if (client.open && frame.type == frame::Write) {
    Reply(connection, frame::WriteReply, accessory_.HostWrote(frame.payload));
    // Reply bytes the write produced follow right after the W reply, so the host sees its status
    // before the data.
    Deliver();
    return true;
  }
  if (client.open && frame.type == frame::Flush) {
    accessory_.HostFlushed();
    // The flush reply reports failure only when the failFlush fault is set.
    Reply(connection, frame::FlushReply, !accessory_.faults.failFlush);
    return true;
  }
  // This includes Identify or Open from an open client, W or F from a client not open, and any
  // unknown type.
  return false;  // a frame out of place ends the connection
}

int BusDevice::WaitTime(int maxWaitMs) {
  // A limit of zero or less polls without waiting. With maxWaitMs 100, an event 30 ms away waits
  // 30, one due now waits 1, and nothing scheduled waits 100.
  if (maxWaitMs <= 0) return 0;
  const auto next = accessory_.MillisecondsToNextEvent();
  if (!next) return maxWaitMs;
  // Something due now still waits a millisecond, so the loop never spins.
  return std::clamp(static_cast<int>(*next), 1, maxWaitMs);
}

bool BusDevice::Step(int maxWaitMs, std::string& reason) {
  if (!FollowBusPresence(reason)) return false;

  std::vector<pollfd> waiting;
  // The poll list is rebuilt each step because clients and the listener come and go. Poll's result
  // is not checked, since every source is then read without waiting.
  if (listener_.Listening()) waiting.push_back({listener_.Descriptor(), POLLIN, 0});
  for (const Client& client : clients_) {
    waiting.push_back({client.connection->Descriptor(), POLLIN, 0});
  }
  ::poll(waiting.data(), waiting.size(), WaitTime(maxWaitMs));

  // Accepts every pending connection; each starts not open.
  while (auto connection = listener_.Accept(0, HostFrames)) {
    clients_.push_back({std::move(connection), false});
  }
  for (auto client = clients_.begin(); client != clients_.end();) {
    Frame frame;
    BusConnection::Received received;
    bool keep = true;
    // Frames are read until none is waiting or Serve ends the connection; received keeps the last
    // status, so a peer that hung up is noticed.
    while (keep &&
           (received = client->connection->Receive(frame, 0)) == BusConnection::Received::Frame) {
      keep = Serve(*client, frame);
    }
    // A peer that closed after its last frame is dropped too.
    if (keep && received == BusConnection::Received::Ended) keep = false;
    client = keep ? std::next(client) : Drop(client);
  }

  // The final Deliver sends bytes that became ready during the wait, and the second presence check
  // catches a departure during this step.
  Deliver();
  return FollowBusPresence(reason);
}

}  // namespace nerova
