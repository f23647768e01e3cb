#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "devlink/usb_library.h"
#include "usb/libusb_calls.h"
#include "usb/vendor_requests.h"

namespace nerova {

struct BulkEndpoints {
  std::uint8_t in = 0;
  std::uint8_t out = 0;
  std::uint16_t inPacketSize = 0;
  std::uint16_t outPacketSize = 0;
};

// The first bulk IN and the first bulk OUT endpoint; false unless both are there.
bool PickBulkEndpoints(const std::vector<LibusbEndpoint>& endpoints, BulkEndpoints& picked);

// One claimed device and its reader thread, which keeps a bulk IN transfer going
// and fills the receive queue.
//
// - A read error other than a time-out (a stall, an overflow) fails the next queue
//   check once; a stalled endpoint is cleared and reading goes on.
// - A device that is gone ends the reader; the bytes it sent before stay readable.
// - A flush stops the reader between transfers, so no byte in flight during the
//   device's flush is taken for a later reply.
class LibusbOpenDevice {
 public:
  static constexpr int InterfaceNumber = 0;
  static constexpr unsigned ControlTimeoutMs = 1000;
  static constexpr unsigned WriteTimeoutMs = 1000;
  // How long one bulk IN transfer of the reader lasts before it looks at its flags.
  static constexpr unsigned ReaderTimeoutMs = 50;
  // Longest wait of a read for more received bytes.
  static constexpr unsigned ReadWaitMs = 100;
  // Longest wait of a queue check for bytes to arrive when none came since the last.
  static constexpr unsigned QueueWaitMs = 1;

  LibusbOpenDevice(LibusbCalls& calls, LibusbHandle* handle, const BulkEndpoints& endpoints);
  ~LibusbOpenDevice();
  LibusbOpenDevice(const LibusbOpenDevice&) = delete;
  LibusbOpenDevice& operator=(const LibusbOpenDevice&) = delete;

  // Stops the reader and gives the device back. A device that is gone gets no
  // request; the disable request is a courtesy whose failure (a device that is
  // restarting) fails nothing. False when the interface could not be released
  // from a device that is still there.
  bool Shut();

  UsbStatus Write(const std::uint8_t* buffer, std::uint32_t length);
  UsbStatus Flush(bool receive);
  // The bytes queued; false for a read error since the last check, and once the
  // device is gone and the queue is empty.
  bool Queued(std::uint32_t& count);
  bool Take(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& taken);

 private:
  int Vendor(std::uint16_t value, unsigned timeoutMs);
  void ReadLoop();
  // Stops the reader between two transfers, and lets it go on.
  void PauseReader();
  void ResumeReader();

  LibusbCalls& calls_;
  LibusbHandle* const handle_;
  const BulkEndpoints endpoints_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> received_;
  std::uint64_t arrivals_ = 0;      // chunks appended to received_
  std::uint64_t seenArrivals_ = 0;  // arrivals_ at the last queue check
  bool readError_ = false;
  bool gone_ = false;
  bool pauseRequested_ = false;
  bool readerIdle_ = false;
  bool stop_ = false;
  std::thread reader_;
};

}  // namespace nerova
