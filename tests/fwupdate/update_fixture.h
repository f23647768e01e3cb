#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "fwupdate/edition.h"
#include "fwupdate/firmware_image.h"
#include "fwupdate/status_display.h"

namespace nerova {

// A carried image made in the test: each listed page filled with a pattern of its
// own (or zeros), and the identity bytes at offsets 507 to 509 of `lastPage`.
class TestImage {
 public:
  struct Layout {
    std::vector<std::uint8_t> pages;  // pages with data besides lastPage
    std::uint8_t lastPage = 124;
    std::uint8_t deviceCode = 0x84;
    std::uint8_t versionHigh = 0x02;
    std::uint8_t versionLow = 0x01;
    std::vector<std::uint8_t> zeroPages;  // listed pages holding only zeros
  };
  explicit TestImage(const Layout& layout);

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

}  // namespace nerova
