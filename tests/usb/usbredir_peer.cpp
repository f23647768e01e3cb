/*
 * Drives the guest side of a usbredir link for tests. The constructor connects a Unix stream
 * socket, creates a usbredirparser whose callbacks are the static members of PeerCallbacks, and
 * announces a fixed capability set. Request methods only queue packets in the parser, each tagged
 * with the next id from nextId_. Pump flushes that queue with a non-blocking send, waits on poll
 * and feeds whatever arrives back through the parser. The callbacks find the peer through the
 * parser's priv pointer and store device announcements in connect, endpoints, interfaces and
 * events, and answers in completions keyed by request id, so a test reads them after Pump.
 */
#include "tests/usb/usbredir_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nerova {

// Static functions matching the parser's callback signatures; as a friend of UsbredirPeer they
// reach fd_ and parser_ directly.
struct PeerCallbacks {
  // priv is set to the owning UsbredirPeer in the constructor, so every callback casts it back
  // here.
  static UsbredirPeer& Peer(void* priv) { return *static_cast<UsbredirPeer*>(priv); }

  // Parser log output is discarded.
  static void Log(void*, int, const char*) {}
  // Reads without blocking so that usbredirparser_do_read comes back once the socket is drained:
  // bytes read are returned as is, "no data yet" maps to 0, and both end of stream (recv returning
  // 0) and other errors map to -1, which is how Pump sees the connection end.
  static int Read(void* priv, std::uint8_t* data, int count) {
    UsbredirPeer& peer = Peer(priv);
    const ssize_t got = ::recv(peer.fd_, data, static_cast<std::size_t>(count), MSG_DONTWAIT);
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
  // Non-blocking send; MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE, so that failure
  // comes back as -1, while a full socket buffer returns 0 (nothing written this time).
  static int Write(void* priv, std::uint8_t* data, int count) {
    UsbredirPeer& peer = Peer(priv);
    const ssize_t sent =
        ::send(peer.fd_, data, static_cast<std::size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  // Fills Connect in its field order (speed, class, vendor, product, version) and logs the event;
  // a later connect overwrites the earlier values.
  static void Connect(void* priv, usb_redir_device_connect_header* header) {
    Peer(priv).connect = {header->speed, header->device_class, header->vendor_id,
                          header->product_id, header->device_version_bcd};
    Peer(priv).events.push_back("connect");
  }
  static void Disconnect(void* priv) { Peer(priv).events.push_back("disconnect"); }
  // All 32 interface-class slots are copied regardless of interface_count, so slots at or past
  // count hold whatever the header carries.
  static void InterfaceInfo(void* priv, usb_redir_interface_info_header* header) {
    UsbredirPeer::Interfaces& interfaces = Peer(priv).interfaces;
    interfaces.count = static_cast<int>(header->interface_count);
    for (int i = 0; i < 32; ++i) interfaces.interfaceClass[i] = header->interface_class[i];
    Peer(priv).events.push_back("interface_info");
  }
  // Copies type, interface and max packet size for all 32 endpoint slots.
  static void EndpointInfo(void* priv, usb_redir_ep_info_header* header) {
    UsbredirPeer::Endpoints& endpoints = Peer(priv).endpoints;
    for (int i = 0; i < 32; ++i) {
      endpoints.type[i] = header->type[i];
      endpoints.interface[i] = header->interface[i];
      endpoints.maxPacketSize[i] = header->max_packet_size[i];
    }
    Peer(priv).events.push_back("ep_info");
  }
  // The configuration number is stored in the Completion's length field, with no data; a later
  // answer with the same id replaces the earlier entry.
  static void ConfigurationStatus(void* priv, std::uint64_t id,
                                  usb_redir_configuration_status_header* header) {
    Peer(priv).completions[id] = {header->status, header->configuration, {}};
    Peer(priv).events.push_back("configuration");
  }
  // Stores the alternate setting in length like ConfigurationStatus, but adds no event.
  static void AltSettingStatus(void* priv, std::uint64_t id,
                               usb_redir_alt_setting_status_header* header) {
    Peer(priv).completions[id] = {header->status, header->alt, {}};
  }
  // Status answers the tests do not inspect are accepted and dropped.
  static void IsoStatus(void*, std::uint64_t, usb_redir_iso_stream_status_header*) {}
  static void InterruptStatus(void*, std::uint64_t, usb_redir_interrupt_receiving_status_header*) {}
  static void StreamsStatus(void*, std::uint64_t, usb_redir_bulk_streams_status_header*) {}
  static void BulkReceivingStatus(void*, std::uint64_t, usb_redir_bulk_receiving_status_header*) {}
  static void FilterReject(void*) {}
  // The filter is ignored, but the rule array passed in is freed here.
  static void FilterFilter(void*, usbredirfilter_rule* rules, int) { std::free(rules); }
  static void DisconnectAck(void*) {}

  // Common path for control and bulk answers: the payload is copied into the Completion before the
  // buffer goes back to the parser, so data is not used after the free. A null data with
  // dataLength 0 gives an empty vector.
  static void Record(void* priv, std::uint64_t id, std::uint8_t status, std::uint32_t length,
                     std::uint8_t* data, int dataLength) {
    UsbredirPeer& peer = Peer(priv);
    peer.completions[id] = {status, length, std::vector<std::uint8_t>(data, data + dataLength)};
    usbredirparser_free_packet_data(peer.parser_, data);
  }
  static void Control(void* priv, std::uint64_t id, usb_redir_control_packet_header* header,
                      std::uint8_t* data, int length) {
    Record(priv, id, header->status, header->length, data, length);
  }
  static void Bulk(void* priv, std::uint64_t id, usb_redir_bulk_packet_header* header,
                   std::uint8_t* data, int length) {
    // Rebuilds the 32-bit length from its two halves, the inverse of BulkIn: length_high 1 and
    // length 4464 give 70000.
    Record(priv, id, header->status,
           static_cast<std::uint32_t>(header->length_high) << 16 | header->length, data, length);
  }
  // Iso, interrupt and buffered bulk packets are not recorded, but their data buffers are still
  // returned to the parser.
  static void Iso(void* priv, std::uint64_t, usb_redir_iso_packet_header*, std::uint8_t* data,
                  int) {
    usbredirparser_free_packet_data(Peer(priv).parser_, data);
  }
  static void Interrupt(void* priv, std::uint64_t, usb_redir_interrupt_packet_header*,
                        std::uint8_t* data, int) {
    usbredirparser_free_packet_data(Peer(priv).parser_, data);
  }
  static void BufferedBulk(void* priv, std::uint64_t, usb_redir_buffered_bulk_packet_header*,
                           std::uint8_t* data, int) {
    usbredirparser_free_packet_data(Peer(priv).parser_, data);
  }
};

// On socket or connect failure fd_ stays -1 and parser_ stays null, so Connected() is false and
// Pump returns false; the request methods call the parser without checking, so they are only
// usable after a successful connect.
UsbredirPeer::UsbredirPeer(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address was zeroed and strncpy copies at most one byte less than sun_path holds, so the path
  // stays NUL-terminated; a longer path is cut off.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }

  using C = PeerCallbacks;
  parser_ = usbredirparser_create();
  // priv is what lets each PeerCallbacks function find this peer.
  parser_->priv = this;
  parser_->log_func = C::Log;
  parser_->read_func = C::Read;
  parser_->write_func = C::Write;
  parser_->device_connect_func = C::Connect;
  parser_->device_disconnect_func = C::Disconnect;
  parser_->interface_info_func = C::InterfaceInfo;
  parser_->ep_info_func = C::EndpointInfo;
  parser_->configuration_status_func = C::ConfigurationStatus;
  parser_->alt_setting_status_func = C::AltSettingStatus;
  parser_->iso_stream_status_func = C::IsoStatus;
  parser_->interrupt_receiving_status_func = C::InterruptStatus;
  parser_->bulk_streams_status_func = C::StreamsStatus;
  parser_->bulk_receiving_status_func = C::BulkReceivingStatus;
  parser_->filter_reject_func = C::FilterReject;
  parser_->filter_filter_func = C::FilterFilter;
  parser_->device_disconnect_ack_func = C::DisconnectAck;
  parser_->control_packet_func = C::Control;
  parser_->bulk_packet_func = C::Bulk;
  parser_->iso_packet_func = C::Iso;
  parser_->interrupt_packet_func = C::Interrupt;
  parser_->buffered_bulk_packet_func = C::BufferedBulk;

  // QEMU's usb-redir capabilities, bulk receiving among them.
  std::uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
  // Each listed capability is set as a bit in caps; the 64-bit ids match the uint64_t request ids
  // and the 32-bit bulk length matches BulkIn's use of length_high.
  for (const int cap : {usb_redir_cap_connect_device_version, usb_redir_cap_filter,
                        usb_redir_cap_ep_info_max_packet_size, usb_redir_cap_64bits_ids,
                        usb_redir_cap_32bits_bulk_length, usb_redir_cap_bulk_receiving}) {
    usbredirparser_caps_set_cap(caps, cap);
  }
  // No flags are passed, so usb_host is not set and the parser acts as the guest side.
  usbredirparser_init(parser_, "test usb-redir guest", caps, USB_REDIR_CAPS_SIZE, 0);
}

// The parser is destroyed before the socket it reads from is closed.
UsbredirPeer::~UsbredirPeer() {
  if (parser_ != nullptr) usbredirparser_destroy(parser_);
  if (fd_ >= 0) ::close(fd_);
}

// Output is flushed first so a request is on the wire before the wait. poll's result is ignored
// because do_read runs either way and the non-blocking Read returns 0 when nothing came; timeout 0
// only takes what is already there. A write failure or a read I/O error, end of stream included,
// gives false; other read results give true.
bool UsbredirPeer::Pump(int timeoutMs) {
  if (fd_ < 0) return false;
  if (usbredirparser_do_write(parser_) != 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  ::poll(&entry, 1, timeoutMs);
  return usbredirparser_do_read(parser_) != usbredirparser_read_io_error;
}

std::uint64_t UsbredirPeer::Control(std::uint8_t requestType, std::uint8_t request,
                                    std::uint16_t value, std::uint16_t index, std::uint16_t length,
                                    std::vector<std::uint8_t> out) {
  usb_redir_control_packet_header header{};
  // The direction bit of requestType picks the endpoint: 0xC0 gives endpoint 0x80 (IN), 0x40 gives
  // 0 (OUT).
  header.endpoint = requestType & 0x80;
  header.request = request;
  header.requesttype = requestType;
  header.value = value;
  header.index = index;
  // length is the data length asked for; for an OUT request the bytes in out are sent with the
  // header.
  header.length = length;
  // Ids start at 1 and grow by one per request across all request kinds.
  const std::uint64_t id = nextId_++;
  usbredirparser_send_control_packet(parser_, id, &header, out.empty() ? nullptr : out.data(),
                                     static_cast<int>(out.size()));
  return id;
}

std::uint64_t UsbredirPeer::BulkOut(std::vector<std::uint8_t> packet) {
  usb_redir_bulk_packet_header header{};
  // Always bulk OUT endpoint 1.
  header.endpoint = 0x01;
  // The size goes into the 16-bit length; length_high is left at 0.
  header.length = static_cast<std::uint16_t>(packet.size());
  const std::uint64_t id = nextId_++;
  usbredirparser_send_bulk_packet(parser_, id, &header, packet.empty() ? nullptr : packet.data(),
                                  static_cast<int>(packet.size()));
  return id;
}

// Asks bulk IN endpoint 1 for up to length bytes with no data of its own; the length is split over
// the two header halves, e.g. 70000 gives length_high 1 and length 4464.
std::uint64_t UsbredirPeer::BulkIn(std::uint32_t length) {
  usb_redir_bulk_packet_header header{};
  header.endpoint = 0x81;
  header.length = static_cast<std::uint16_t>(length & 0xFFFF);
  header.length_high = static_cast<std::uint16_t>(length >> 16);
  const std::uint64_t id = nextId_++;
  usbredirparser_send_bulk_packet(parser_, id, &header, nullptr, 0);
  return id;
}

// Takes an id returned by one of the request methods; like them, it is only queued until Pump.
void UsbredirPeer::Cancel(std::uint64_t id) { usbredirparser_send_cancel_data_packet(parser_, id); }

// The answer reaches ConfigurationStatus under the returned id and lands in completions.
std::uint64_t UsbredirPeer::SetConfiguration(std::uint8_t value) {
  usb_redir_set_configuration_header header{value};
  const std::uint64_t id = nextId_++;
  usbredirparser_send_set_configuration(parser_, id, &header);
  return id;
}

// Like SetConfiguration, the answer is recorded by ConfigurationStatus under this id.
std::uint64_t UsbredirPeer::GetConfiguration() {
  const std::uint64_t id = nextId_++;
  usbredirparser_send_get_configuration(parser_, id);
  return id;
}

}  // namespace nerova
