/*
 * Serves UsbFunction to one peer at a time over the usbredir protocol, taking the usb-host role on
 * a listening socket. Step polls either the listener or the current connection, accepts, lets the
 * parser read, and the parser's callbacks route control, bulk, configuration and alternate setting
 * packets to the On methods. Bulk IN requests wait in heldIns_ until Deliver finds reply bytes.
 * The last few answers stay in answeredIns_, so a cancel that crosses an answer can put its bytes
 * back. FollowPresence turns the accessory's bus presence into device connect and disconnect
 * messages, but only after the peer's hello. Disconnect drops the parser and the socket and
 * detaches the function.
 */
#include "sim/usbredir_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <usbredirparser.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace nerova {
namespace {

// Version string this side reports to the peer in its hello.
constexpr char PeerVersion[] = "nerova-sim usbredir device";

// Index of an endpoint address in usbredir's endpoint tables.
constexpr int EndpointIndex(std::uint8_t address) {
  // IN endpoints map to 16 to 31 and OUT endpoints to 0 to 15: 0x81 gives 17, 0x01 gives 1 and
  // 0x80 gives 16.
  return ((address & 0x80) >> 3) | (address & 0x0F);
}

}  // namespace

// The parser's callbacks, back into the device. Every type of packet a usb-host side
// may receive has one: the parser calls them without looking.
struct UsbredirCallbacks {
  // priv is set to the device in Accept before any callback can run.
  static UsbredirDevice& Device(void* priv) { return *static_cast<UsbredirDevice*>(priv); }

  static void Log(void* priv, int level, const char* message) {
    // Only messages at level usbredirparser_warning and below are written to the event stream.
    if (level <= usbredirparser_warning)
      Device(priv).events_ << "nerova-sim: usbredir: " << message << std::endl;
  }
  static int Read(void* priv, std::uint8_t* data, int count) {
    UsbredirDevice& device = Device(priv);
    const ssize_t got = ::recv(device.fd_, data, static_cast<std::size_t>(count), 0);
    if (got > 0) return static_cast<int>(got);
    // The socket is non-blocking: 0 tells the parser there is nothing now. recv returning 0 means
    // the peer closed, and that ends the connection.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    device.ended_ = true;  // closed by the peer, or failed
    return -1;
  }
  static int Write(void* priv, std::uint8_t* data, int count) {
    UsbredirDevice& device = Device(priv);
    // MSG_NOSIGNAL makes a closed peer show up as an error here, ending the connection, rather
    // than as SIGPIPE.
    const ssize_t sent = ::send(device.fd_, data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    device.ended_ = true;
    return -1;
  }

  // FollowPresence plugs the device only after this flag is set.
  static void Hello(void* priv, usb_redir_hello_header*) { Device(priv).helloReceived_ = true; }
  // A usbredir reset is the bus reset of the function: it unconfigures and clears halts.
  static void Reset(void* priv) { Device(priv).function_.Reset(); }
  static void SetConfiguration(void* priv, std::uint64_t id,
                               usb_redir_set_configuration_header* header) {
    Device(priv).OnConfiguration(id, header->configuration);
  }
  static void GetConfiguration(void* priv, std::uint64_t id) {
    // No value means a query, and OnConfiguration then just reports the current configuration.
    Device(priv).OnConfiguration(id, std::nullopt);
  }
  static void SetAltSetting(void* priv, std::uint64_t id,
                            usb_redir_set_alt_setting_header* header) {
    Device(priv).OnAltSetting(id, header->interface, header->alt);
  }
  static void GetAltSetting(void* priv, std::uint64_t id,
                            usb_redir_get_alt_setting_header* header) {
    Device(priv).OnAltSetting(id, header->interface, std::nullopt);
  }
  static void Cancel(void* priv, std::uint64_t id) { Device(priv).OnCancel(id); }

  // The device has no iso, interrupt or stream endpoints.
  static void StartIso(void* priv, std::uint64_t id, usb_redir_start_iso_stream_header* header) {
    // The stream is refused with inval, echoing the endpoint asked for.
    usb_redir_iso_stream_status_header status{usb_redir_inval, header->endpoint};
    usbredirparser_send_iso_stream_status(Device(priv).parser_, id, &status);
  }
  static void StopIso(void*, std::uint64_t, usb_redir_stop_iso_stream_header*) {}
  static void StartInterrupt(void* priv, std::uint64_t id,
                             usb_redir_start_interrupt_receiving_header* header) {
    usb_redir_interrupt_receiving_status_header status{usb_redir_inval, header->endpoint};
    usbredirparser_send_interrupt_receiving_status(Device(priv).parser_, id, &status);
  }
  static void StopInterrupt(void*, std::uint64_t, usb_redir_stop_interrupt_receiving_header*) {}
  static void AllocStreams(void* priv, std::uint64_t id,
                           usb_redir_alloc_bulk_streams_header* header) {
    usb_redir_bulk_streams_status_header status{header->endpoints, 0, usb_redir_inval};
    usbredirparser_send_bulk_streams_status(Device(priv).parser_, id, &status);
  }
  static void FreeStreams(void*, std::uint64_t, usb_redir_free_bulk_streams_header*) {}
  // Only with capabilities the device does not announce; the parser refuses them first.
  static void FilterReject(void*) {}
  // The rule array handed to this callback is released with free.
  static void FilterFilter(void*, usbredirfilter_rule* rules, int) { free(rules); }
  static void DisconnectAck(void*) {}
  static void StartBulkReceiving(void*, std::uint64_t, usb_redir_start_bulk_receiving_header*) {}
  static void StopBulkReceiving(void*, std::uint64_t, usb_redir_stop_bulk_receiving_header*) {}

  static void Control(void* priv, std::uint64_t id, usb_redir_control_packet_header* header,
                      std::uint8_t* data, int length) {
    UsbredirDevice& device = Device(priv);
    // The usbredir control header carries the setup fields, which become the UsbSetup that
    // UsbFunction::Control reads.
    const UsbSetup setup{header->requesttype, header->request, header->value, header->index,
                         header->length};
    device.OnControl(id, setup, header->endpoint,
                     std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    // The packet data is freed right after OnControl, so nothing may keep the span beyond that
    // call.
    usbredirparser_free_packet_data(device.parser_, data);
  }
  static void Bulk(void* priv, std::uint64_t id, usb_redir_bulk_packet_header* header,
                   std::uint8_t* data, int length) {
    UsbredirDevice& device = Device(priv);
    // With the 32-bit bulk length capability, length_high holds the upper 16 bits: length_high 1
    // and length 0 ask for 65536 bytes.
    const std::uint32_t asked =
        static_cast<std::uint32_t>(header->length_high) << 16 | header->length;
    device.OnBulk(id, header->endpoint, asked,
                  std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    usbredirparser_free_packet_data(device.parser_, data);
  }
  static void Iso(void* priv, std::uint64_t, usb_redir_iso_packet_header*, std::uint8_t* data,
                  int) {
    // Iso and interrupt data are only freed, since the device has no such endpoints.
    usbredirparser_free_packet_data(Device(priv).parser_, data);
  }
  static void Interrupt(void* priv, std::uint64_t, usb_redir_interrupt_packet_header*,
                        std::uint8_t* data, int) {
    usbredirparser_free_packet_data(Device(priv).parser_, data);
  }
};

// The function and the presence tracker both act on the same accessory this device holds.
UsbredirDevice::UsbredirDevice(SimulatedAccessory& accessory, std::string socketPath,
                               std::ostream& events, UsbFaults faults)
    : accessory_(accessory),
      function_(accessory, faults),
      socketPath_(std::move(socketPath)),
      events_(events),
      presence_(accessory) {}

// Stop closes any connection before the listener.
UsbredirDevice::~UsbredirDevice() { Stop(); }

bool UsbredirDevice::Start(std::string& reason) { return listener_.Listen(socketPath_, reason); }

void UsbredirDevice::Stop() {
  Disconnect();
  listener_.Stop();
}

void UsbredirDevice::Accept() {
  // Reached only while there is no connection. The new socket is non-blocking, which the Read and
  // Write callbacks rely on to return 0 instead of blocking.
  const int fd = ::accept4(listener_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  fd_ = fd;
  ended_ = false;
  helloReceived_ = false;

  parser_ = usbredirparser_create();
  // Disconnect also closes the socket just accepted and detaches the function.
  if (parser_ == nullptr) {
    Disconnect();
    return;
  }
  using C = UsbredirCallbacks;
  parser_->priv = this;
  parser_->log_func = C::Log;
  parser_->read_func = C::Read;
  parser_->write_func = C::Write;
  parser_->hello_func = C::Hello;
  parser_->reset_func = C::Reset;
  parser_->set_configuration_func = C::SetConfiguration;
  parser_->get_configuration_func = C::GetConfiguration;
  parser_->set_alt_setting_func = C::SetAltSetting;
  parser_->get_alt_setting_func = C::GetAltSetting;
  parser_->start_iso_stream_func = C::StartIso;
  parser_->stop_iso_stream_func = C::StopIso;
  parser_->start_interrupt_receiving_func = C::StartInterrupt;
  parser_->stop_interrupt_receiving_func = C::StopInterrupt;
  parser_->alloc_bulk_streams_func = C::AllocStreams;
  parser_->free_bulk_streams_func = C::FreeStreams;
  parser_->cancel_data_packet_func = C::Cancel;
  parser_->filter_reject_func = C::FilterReject;
  parser_->filter_filter_func = C::FilterFilter;
  parser_->device_disconnect_ack_func = C::DisconnectAck;
  parser_->start_bulk_receiving_func = C::StartBulkReceiving;
  parser_->stop_bulk_receiving_func = C::StopBulkReceiving;
  parser_->control_packet_func = C::Control;
  parser_->bulk_packet_func = C::Bulk;
  parser_->iso_packet_func = C::Iso;
  parser_->interrupt_packet_func = C::Interrupt;

  // What QEMU's xhci needs; never bulk receiving (buffered bulk input).
  std::uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
  usbredirparser_caps_set_cap(caps, usb_redir_cap_connect_device_version);
  usbredirparser_caps_set_cap(caps, usb_redir_cap_ep_info_max_packet_size);
  usbredirparser_caps_set_cap(caps, usb_redir_cap_64bits_ids);
  usbredirparser_caps_set_cap(caps, usb_redir_cap_32bits_bulk_length);
  // usbredirparser_fl_usb_host makes this side the one that owns the device, which is the side
  // answering the peer's transfers.
  usbredirparser_init(parser_, PeerVersion, caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);
}

void UsbredirDevice::Disconnect() {
  // Safe to repeat: the parser and socket are released only when present, and then reset to their
  // empty values.
  if (parser_ != nullptr) usbredirparser_destroy(parser_);
  parser_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The cable to the host is gone: its session ends as on a virtual bus drop.
  function_.Detach();
  plugged_ = false;
  helloReceived_ = false;
  heldIns_.clear();
  answeredIns_.clear();
}

void UsbredirDevice::FollowPresence() {
  // Follow reports whether the accessory left the bus or came back since the last call.
  const BusPresence::Change change = presence_.Follow();
  if (change.left) {
    TellLeftBus(events_);
    leaving_ = true;
  }
  // Reply bytes the accessory sent before it left still go to the host, as the last
  // replies on the virtual bus do: the unplug waits for an IN request to take them,
  // at most until the accessory is back.
  if (leaving_ && (!plugged_ || !function_.ReplyWaiting() || presence_.OnBus())) {
    Unplug();
    // Unplug does nothing when the device was not plugged, while Detach always closes the host's
    // session.
    function_.Detach();
    leaving_ = false;
  }
  if (change.back) TellBackOnBus(events_, accessory_);
  // Plugging waits for the accessory to be on the bus, a live parser and the peer's hello; each
  // later Step tries again.
  if (presence_.OnBus() && !plugged_ && parser_ != nullptr && helloReceived_) Plug();
}

// Endpoint and interface info go out before a connect and after each configuration or alt setting
// request. Every endpoint left unset stays marked invalid.
void UsbredirDevice::SendInfo() {
  usb_redir_ep_info_header endpoints{};
  std::fill(std::begin(endpoints.type), std::end(endpoints.type), usb_redir_type_invalid);
  for (const std::uint8_t control : {std::uint8_t{0x00}, std::uint8_t{0x80}}) {
    endpoints.type[EndpointIndex(control)] = usb_redir_type_control;
    endpoints.max_packet_size[EndpointIndex(control)] = usb_device::ControlPacketSize;
  }
  for (const std::uint8_t bulk : {usb_device::BulkIn, usb_device::BulkOut}) {
    endpoints.type[EndpointIndex(bulk)] = usb_redir_type_bulk;
    endpoints.interface[EndpointIndex(bulk)] = usb_device::InterfaceNumber;
    endpoints.max_packet_size[EndpointIndex(bulk)] = usb_device::BulkPacketSize;
  }
  usbredirparser_send_ep_info(parser_, &endpoints);

  usb_redir_interface_info_header interfaces{};
  interfaces.interface_count = 1;
  interfaces.interface[0] = usb_device::InterfaceNumber;
  interfaces.interface_class[0] = usb_device::InterfaceClass;
  usbredirparser_send_interface_info(parser_, &interfaces);
}

// The connect reports full speed and the identity at this moment, so bcdDevice follows the
// accessory's mode when it was plugged.
void UsbredirDevice::Plug() {
  SendInfo();
  const UsbIdentity identity = function_.Identity();
  usb_redir_device_connect_header connect{};
  connect.speed = usb_redir_speed_full;
  connect.vendor_id = identity.vendorId;
  connect.product_id = identity.productId;
  connect.device_version_bcd = identity.bcdDevice;
  usbredirparser_send_device_connect(parser_, &connect);
  plugged_ = true;
}

void UsbredirDevice::Unplug() {
  if (!plugged_) return;
  // IN requests still held are answered as cancelled before the disconnect, and earlier answers
  // are forgotten because they can no longer be put back.
  for (const HeldIn& held : heldIns_)
    SendBulk(held.id, usb_device::BulkIn, usb_redir_cancelled, {});
  heldIns_.clear();
  answeredIns_.clear();
  usbredirparser_send_device_disconnect(parser_);
  plugged_ = false;
}

void UsbredirDevice::SendBulk(std::uint64_t id, std::uint8_t endpoint, std::uint8_t status,
                              std::vector<std::uint8_t> bytes) {
  usb_redir_bulk_packet_header header{};
  header.endpoint = endpoint;
  header.status = status;
  // The size is split across length (low 16 bits) and length_high (high 16 bits), as the 32-bit
  // bulk length capability expects.
  header.length = static_cast<std::uint16_t>(bytes.size() & 0xFFFF);
  header.length_high = static_cast<std::uint16_t>(bytes.size() >> 16);
  usbredirparser_send_bulk_packet(parser_, id, &header, bytes.empty() ? nullptr : bytes.data(),
                                  static_cast<int>(bytes.size()));
}

void UsbredirDevice::Deliver() {
  // Held IN requests are answered strictly in order: the first Wait stops the loop and leaves all
  // later requests queued behind it.
  while (!heldIns_.empty()) {
    std::vector<std::uint8_t> bytes;
    const UsbFunction::In answer = function_.BulkIn(heldIns_.front().length, bytes);
    if (answer == UsbFunction::In::Wait) return;
    const std::uint64_t id = heldIns_.front().id;
    // Only answers carrying bytes are kept for a cancel to take back; at most AnswersKept of them,
    // oldest dropped first.
    if (!bytes.empty()) {
      answeredIns_.push_back({id, bytes});
      if (answeredIns_.size() > AnswersKept) answeredIns_.pop_front();
    }
    // A Stall answer also removes its request from the queue.
    SendBulk(id, usb_device::BulkIn,
             answer == UsbFunction::In::Stall ? usb_redir_stall : usb_redir_success,
             std::move(bytes));
    heldIns_.pop_front();
  }
}

void UsbredirDevice::OnControl(std::uint64_t id, const UsbSetup& setup, std::uint8_t endpoint,
                               std::span<const std::uint8_t> out) {
  usb_redir_control_packet_header header{};
  header.endpoint = endpoint;
  header.request = setup.request;
  header.requesttype = setup.requestType;
  header.value = setup.value;
  header.index = setup.index;
  std::vector<std::uint8_t> in;
  if (!plugged_) {
    // No device is connected, so every control request fails with an I/O error.
    header.status = usb_redir_ioerror;
  } else {
    header.status = function_.Control(setup, out, in) ? usb_redir_success : usb_redir_stall;
  }
  // For an IN request the length is the bytes returned. For an OUT request it echoes wLength on
  // success and is 0 otherwise, and no data is sent back.
  const bool toHost = (setup.requestType & 0x80) != 0;
  header.length = toHost ? static_cast<std::uint16_t>(in.size())
                         : (header.status == usb_redir_success ? setup.length : std::uint16_t{0});
  usbredirparser_send_control_packet(parser_, id, &header,
                                     toHost && !in.empty() ? in.data() : nullptr,
                                     toHost ? static_cast<int>(in.size()) : 0);
}

void UsbredirDevice::OnBulk(std::uint64_t id, std::uint8_t endpoint, std::uint32_t length,
                            std::span<const std::uint8_t> out) {
  if (!plugged_) {
    SendBulk(id, endpoint, usb_redir_ioerror, {});
  } else if (endpoint == usb_device::BulkIn) {
    // A bulk IN request is queued and answered only when Deliver finds reply bytes, which may be
    // at once.
    heldIns_.push_back({id, length});
    Deliver();
  } else if (endpoint == usb_device::BulkOut) {
    // The OUT packet is acknowledged with its length and no data before the function receives it.
    usb_redir_bulk_packet_header header{};
    header.endpoint = endpoint;
    header.status = usb_redir_success;
    header.length = static_cast<std::uint16_t>(out.size() & 0xFFFF);
    header.length_high = static_cast<std::uint16_t>(out.size() >> 16);
    usbredirparser_send_bulk_packet(parser_, id, &header, nullptr, 0);
    function_.BulkOut(out);
    // A reply goes out before a restart the request caused unplugs the device.
    Deliver();
    // Presence is followed at once, so a power loss from the unplug fault, or a restart the write
    // caused, takes effect in the same step.
    FollowPresence();
  } else {
    // Endpoints the device does not have get inval.
    SendBulk(id, endpoint, usb_redir_inval, {});
  }
}

void UsbredirDevice::OnCancel(std::uint64_t id) {
  // A request still held is answered as cancelled.
  const auto held = std::find_if(heldIns_.begin(), heldIns_.end(),
                                 [id](const HeldIn& in) { return in.id == id; });
  if (held != heldIns_.end()) {
    heldIns_.erase(held);
    SendBulk(id, usb_device::BulkIn, usb_redir_cancelled, {});
    return;
  }
  // Answered already: the answer crossed the cancel and was dropped.
  const auto answered = std::find_if(answeredIns_.begin(), answeredIns_.end(),
                                     [id](const AnsweredIn& in) { return in.id == id; });
  // An id that is neither held nor among the kept answers is ignored.
  if (answered == answeredIns_.end()) return;
  // The bytes go back in front of the reply and Deliver sends them on the next held request.
  function_.Unsend(answered->bytes);
  answeredIns_.erase(answered);
  Deliver();
}

void UsbredirDevice::OnConfiguration(std::uint64_t id, std::optional<std::uint8_t> value) {
  usb_redir_configuration_status_header status{};
  if (!plugged_) {
    status.status = usb_redir_ioerror;
  } else {
    status.status =
        !value || function_.SetConfiguration(*value) ? usb_redir_success : usb_redir_stall;
    SendInfo();
  }
  // The configuration reported is the current one, even after a stall or an I/O error.
  status.configuration = function_.Configuration();
  usbredirparser_send_configuration_status(parser_, id, &status);
}

void UsbredirDevice::OnAltSetting(std::uint64_t id, std::uint8_t interface,
                                  std::optional<std::uint8_t> alt) {
  usb_redir_alt_setting_status_header status{};
  status.interface = interface;
  const std::optional<std::uint8_t> current = function_.AltSetting(interface);
  if (!plugged_) {
    status.status = usb_redir_ioerror;
  } else {
    // A query succeeds only for an interface the function has.
    const bool ok = alt ? function_.SetAltSetting(interface, *alt) : current.has_value();
    status.status = ok ? usb_redir_success : usb_redir_inval;
    SendInfo();
  }
  // 0xFF is reported for an interface with no alternate setting. The value is read before any set,
  // and the only setting that can succeed is 0 for interface 0, which is the value read.
  status.alt = current.value_or(0xFF);
  usbredirparser_send_alt_setting_status(parser_, id, &status);
}

int UsbredirDevice::WaitTime(int maxWaitMs) {
  // A limit of 0 or below makes poll return at once.
  if (maxWaitMs <= 0) return 0;
  const auto next = accessory_.MillisecondsToNextEvent();
  // Nothing scheduled, or only a ready reply that no request can take yet: the
  // socket wakes the wait when one comes.
  if (!next || *next == 0) return maxWaitMs;
  // The next accessory event caps the wait: an event in 5 ms with a limit of 100 gives 5.
  return std::min(static_cast<int>(*next), maxWaitMs);
}

bool UsbredirDevice::Step(int maxWaitMs, std::string& reason) {
  // Writes queued by presence changes are flushed before the poll, and a connection found ended is
  // torn down before a new one can be accepted.
  FollowPresence();
  if (parser_ != nullptr && usbredirparser_do_write(parser_) != 0) ended_ = true;
  if (ended_) Disconnect();
  if (!listener_.Listening()) {
    // This is the only case where Step returns false.
    reason = socketPath_ + ": no longer listening";
    return false;
  }

  // Only one descriptor is polled: while a connection exists the listener is not watched, so a
  // second peer waits until the first is gone.
  pollfd waiting{listener_.Descriptor(), POLLIN, 0};
  if (fd_ >= 0) {
    waiting.fd = fd_;
    // POLLOUT is asked for only while the parser holds unsent output, so poll does not return at
    // once when there is nothing to write.
    if (usbredirparser_has_data_to_write(parser_) > 0) waiting.events |= POLLOUT;
  }
  ::poll(&waiting, 1, WaitTime(maxWaitMs));

  if (fd_ < 0) {
    // A connection is accepted only when the listener reports POLLIN.
    if ((waiting.revents & POLLIN) != 0) Accept();
  } else if (usbredirparser_do_read(parser_) == usbredirparser_read_io_error) {
    ended_ = true;
  }
  if (!ended_) {
    Deliver();
    FollowPresence();
    // A second write sends the answers produced in this step without waiting for the next one.
    if (parser_ != nullptr && usbredirparser_do_write(parser_) != 0) ended_ = true;
  }
  if (ended_) Disconnect();
  return true;
}

}  // namespace nerova
