#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "devlink/usb_library.h"
#include "fwupdate/edition.h"
#include "fwupdate/firmware_image.h"
#include "fwupdate/status_display.h"

namespace nerova {

// A carried image made in the test: each listed page filled with a pattern of its
// own (or zeros), and the identity bytes at offsets 507 to 509 of `lastPage`.
class TestImage {
 public:
  struct Spec {
    std::vector<std::uint8_t> pages;  // pages with data besides lastPage
    std::uint8_t lastPage = 124;
    std::uint8_t deviceCode = 0x84;
    std::uint8_t versionHigh = 0x02;
    std::uint8_t versionLow = 0x01;
    std::vector<std::uint8_t> zeroPages;  // listed pages holding only zeros
  };
  explicit TestImage(const Spec& spec);

  const CarriedImage& Carried() const { return carried_; }

 private:
  std::string stored_;
  CarriedImage carried_;
};

// An edition like `base` that carries `image`.
Edition WithImage(const Edition& base, const CarriedImage& image);

// The data and page flags of a carried image, parsed as the update parses them.
FirmwareImage LoadedImage(const CarriedImage& carried);

// Keeps every status line drawn.
class RecordingStatus final : public StatusDisplay {
 public:
  using Line = std::tuple<int, std::string, std::size_t>;
  void ShowStatus(int y, std::string_view text, std::size_t count) override {
    lines.emplace_back(y, std::string(text), count);
  }
  std::vector<Line> lines;
};

// A UsbLibrary in front of another that lets a test refuse a write or change the
// bytes a read delivers.
class TappedBus final : public UsbLibrary {
 public:
  explicit TappedBus(UsbLibrary& inner) : inner_(inner) {}

  // Sees each write before it reaches the device; false makes it fail there.
  std::function<bool(std::span<const std::uint8_t>)> beforeWrite;
  // May change the bytes of each successful read.
  std::function<void(std::span<std::uint8_t>)> afterRead;

  UsbStatus DeviceCount(std::uint32_t& count) override { return inner_.DeviceCount(count); }
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override {
    return inner_.DeviceString(index, buffer, option);
  }
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override {
    return inner_.Open(index, handle);
  }
  UsbStatus Close(UsbHandle handle) override { return inner_.Close(handle); }
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override;
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override;
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override {
    return inner_.Flush(handle, transmit, receive);
  }
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override {
    return inner_.RxQueue(handle, bytesQueued, queueStatus);
  }

 private:
  UsbLibrary& inner_;
};

}  // namespace nerova
