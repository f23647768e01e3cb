/*
 * Runs one claimed USB device for LibusbLibrary. A background thread repeatedly does short bulk IN
 * transfers and appends the bytes to a queue shared under one mutex and condition variable. Take
 * and Queued wait on that queue with short time limits. Write sends directly on the caller's
 * thread, and Flush pauses the reader through the pauseRequested_ and readerIdle_ handshake around
 * the device's flush request. Shut stops and joins the thread before releasing and closing the
 * handle, and the destructor calls it when that has not happened yet.
 */
#include "usb/libusb_open_device.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace nerova {
namespace {

constexpr std::uint8_t TransferTypeMask = 0x03;
constexpr std::uint8_t BulkTransferType = 0x02;
constexpr std::uint8_t DirectionIn = 0x80;
constexpr std::uint16_t DefaultPacketSize = 64;
// Pause after a read error, so a device that keeps failing does not spin the reader.
constexpr auto ReadErrorPause = std::chrono::milliseconds(10);

}  // namespace

bool PickBulkEndpoints(const std::vector<LibusbEndpoint>& endpoints, BulkEndpoints& picked) {
  bool haveIn = false;
  bool haveOut = false;
  for (const LibusbEndpoint& endpoint : endpoints) {
    // The low two bits of bmAttributes are the transfer type and 2 is bulk, so interrupt,
    // isochronous and control endpoints are skipped.
    if ((endpoint.attributes & TransferTypeMask) != BulkTransferType) continue;
    // A reported size of 0 becomes 64, which keeps both packet sizes nonzero for the
    // zero-length-packet check in Write.
    const std::uint16_t size =
        endpoint.maxPacketSize > 0 ? endpoint.maxPacketSize : DefaultPacketSize;
    // Bit 7 of the address marks IN. With bulk endpoints 0x81, 0x02 and 0x82 the result is in 0x81
    // and out 0x02, and the later 0x82 is ignored.
    if ((endpoint.address & DirectionIn) != 0 && !haveIn) {
      picked.in = endpoint.address;
      picked.inPacketSize = size;
      haveIn = true;
    } else if ((endpoint.address & DirectionIn) == 0 && !haveOut) {
      picked.out = endpoint.address;
      picked.outPacketSize = size;
      haveOut = true;
    }
  }
  return haveIn && haveOut;
}

LibusbOpenDevice::LibusbOpenDevice(LibusbCalls& calls, LibusbHandle* handle,
                                   const BulkEndpoints& endpoints)
    : calls_(calls), handle_(handle), endpoints_(endpoints) {
  // The thread starts last, after every member it reads is initialised.
  reader_ = std::thread([this] { ReadLoop(); });
}

LibusbOpenDevice::~LibusbOpenDevice() {
  if (reader_.joinable()) Shut();
}

bool LibusbOpenDevice::Shut() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Joining can take up to one ReaderTimeoutMs, since a bulk transfer already in flight runs to
  // its time-out before the loop sees stop_.
  reader_.join();
  bool gone = false;
  {
    std::lock_guard lock(mutex_);
    gone = gone_;
  }
  if (!gone) Vendor(vendor_request::Disable, ControlTimeoutMs);
  const int released = gone ? 0 : calls_.ReleaseInterface(handle_, InterfaceNumber);
  calls_.Close(handle_);
  // Closing happens in every case; a device that vanished during release still counts as given
  // back.
  return released == 0 || released == LIBUSB_ERROR_NO_DEVICE;
}

int LibusbOpenDevice::Vendor(std::uint16_t value, unsigned timeoutMs) {
  return calls_.ControlOut(handle_, vendor_request::RequestType, vendor_request::Request, value, 0,
                           timeoutMs);
}

UsbStatus LibusbOpenDevice::Write(const std::uint8_t* buffer, std::uint32_t length) {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return UsbFailure;
  }
  // The copy supplies the non-const buffer that Bulk takes.
  std::vector<std::uint8_t> bytes(buffer, buffer + length);
  auto send = [&](int size) {
    int transferred = 0;
    const int result =
        calls_.Bulk(handle_, endpoints_.out, bytes.data(), size, transferred, WriteTimeoutMs);
    // A stall is cleared so later writes can go on, but this write still fails.
    if (result == LIBUSB_ERROR_PIPE) calls_.ClearHalt(handle_, endpoints_.out);
    return result == 0 && transferred == size;
  };
  if (length > 0 && !send(static_cast<int>(length))) return UsbFailure;
  // A write of whole packets ends with a zero-length packet.
  if (length % endpoints_.outPacketSize == 0 && !send(0)) return UsbFailure;
  return UsbSuccess;
}

UsbStatus LibusbOpenDevice::Flush(bool receive) {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return UsbFailure;
  }
  // With the reader held between transfers, no byte arriving around the flush can land in the
  // queue after it is cleared.
  PauseReader();
  const bool flushed = Vendor(vendor_request::Flush, ControlTimeoutMs) == 0;
  // The queue and a pending read error are cleared only when the device accepted the flush.
  if (flushed && receive) {
    std::lock_guard lock(mutex_);
    received_.clear();
    readError_ = false;
  }
  ResumeReader();
  return flushed ? UsbSuccess : UsbFailure;
}

bool LibusbOpenDevice::Queued(std::uint32_t& count) {
  std::unique_lock lock(mutex_);
  // A device that is gone sends nothing more: the wait only keeps a caller that
  // polls on from spinning.
  changed_.wait_for(lock, std::chrono::milliseconds(QueueWaitMs),
                    [&] { return arrivals_ != seenArrivals_ || readError_; });
  // Marks every arrival so far as seen, so the next check waits again unless more bytes arrive.
  seenArrivals_ = arrivals_;
  if (readError_) {
    // An error fails one check only.
    readError_ = false;
    return false;
  }
  count = static_cast<std::uint32_t>(received_.size());
  // count is still set when returning false here.
  return !(gone_ && received_.empty());
}

bool LibusbOpenDevice::Take(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& taken) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(ReadWaitMs),
                    [&] { return gone_ || received_.size() >= length; });
  if (gone_ && received_.empty()) return false;
  taken = static_cast<std::uint32_t>(std::min<std::size_t>(length, received_.size()));
  std::copy_n(received_.begin(), taken, buffer);
  received_.erase(received_.begin(), received_.begin() + taken);
  return true;
}

void LibusbOpenDevice::PauseReader() {
  std::unique_lock lock(mutex_);
  pauseRequested_ = true;
  // The reader sets readerIdle_ on pausing and when it ends, so this wait also returns if the
  // reader has already stopped.
  changed_.wait(lock, [&] { return readerIdle_; });
}

void LibusbOpenDevice::ResumeReader() {
  {
    std::lock_guard lock(mutex_);
    pauseRequested_ = false;
  }
  changed_.notify_all();
}

void LibusbOpenDevice::ReadLoop() {
  std::vector<std::uint8_t> packet(endpoints_.inPacketSize);
  std::unique_lock lock(mutex_);
  // The mutex is held except during the bulk transfer, so flags are checked between transfers
  // only.
  while (!stop_) {
    if (pauseRequested_) {
      readerIdle_ = true;
      changed_.notify_all();
      // stop_ is part of the predicate so Shut can end a paused reader.
      changed_.wait(lock, [&] { return !pauseRequested_ || stop_; });
      readerIdle_ = false;
      continue;
    }
    lock.unlock();
    int transferred = 0;
    const int result = calls_.Bulk(handle_, endpoints_.in, packet.data(),
                                   static_cast<int>(packet.size()), transferred, ReaderTimeoutMs);
    if (result == LIBUSB_ERROR_PIPE) calls_.ClearHalt(handle_, endpoints_.in);
    lock.lock();

    // Bytes are kept even when the transfer timed out or failed part way.
    if (transferred > 0) {
      received_.insert(received_.end(), packet.begin(), packet.begin() + transferred);
      ++arrivals_;
    }
    if (result == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
    // A time-out is the normal idle case and not an error; a missing device is reported through
    // gone_ instead.
    const bool failed = result < 0 && result != LIBUSB_ERROR_TIMEOUT && !gone_;
    if (failed) readError_ = true;
    if (transferred > 0 || failed || gone_) changed_.notify_all();
    if (gone_) break;
    // The short wait keeps a device that fails repeatedly from spinning this thread, and ends
    // early for Shut or a pause.
    if (failed) changed_.wait_for(lock, ReadErrorPause, [&] { return stop_ || pauseRequested_; });
  }
  // Leaves readerIdle_ set so a PauseReader called after the loop ended does not block.
  readerIdle_ = true;
  changed_.notify_all();
}

}  // namespace nerova
