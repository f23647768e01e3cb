/*
 * Encodes and decodes the virtual bus's framing and its identify payload. AppendFrame writes the
 * five-byte header and then the payload; FrameParser keeps the fed bytes in a buffer with a read
 * offset start_, and Next hands out frames from that offset until it needs more bytes or finds a
 * broken frame.
 */
#include "usb/bus_frame.h"

#include <algorithm>
#include <string>

namespace nerova {

bool AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::uint8_t* payload,
                 std::size_t length) {
  if (length > MaxFramePayload) return false;
  const auto size = static_cast<std::uint32_t>(length);
  out.push_back(type);
  // Big-endian length: a 300-byte payload gives the header bytes type, 0x00, 0x00, 0x01, 0x2C.
  out.push_back(static_cast<std::uint8_t>(size >> 24));
  out.push_back(static_cast<std::uint8_t>(size >> 16));
  out.push_back(static_cast<std::uint8_t>(size >> 8));
  out.push_back(static_cast<std::uint8_t>(size));
  if (length > 0) out.insert(out.end(), payload, payload + length);
  return true;
}

void FrameParser::Feed(const std::uint8_t* data, std::size_t length) {
  // Consumed bytes before start_ are dropped only when every buffered byte has been taken;
  // otherwise new data is appended behind them.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + length);
}

FrameParser::Result FrameParser::Next(Frame& out) {
  const std::size_t available = buffer_.size() - start_;
  if (available == 0) return Result::NeedMore;
  const std::uint8_t* header = buffer_.data() + start_;
  // The type is judged from the first byte alone, before the rest of the header arrives, so a
  // foreign type fails at once.
  if (accepted_.find(static_cast<char>(header[0])) == std::string_view::npos) return Result::Error;
  if (available < FrameHeaderSize) return Result::NeedMore;
  const std::uint32_t length = (std::uint32_t{header[1]} << 24) | (std::uint32_t{header[2]} << 16) |
                               (std::uint32_t{header[3]} << 8) | std::uint32_t{header[4]};
  if (length > MaxFramePayload) return Result::Error;
  // The sum is computed in size_t and length is at most 65536 here, so it cannot overflow.
  if (available < FrameHeaderSize + length) return Result::NeedMore;

  out.type = header[0];
  out.payload.assign(header + FrameHeaderSize, header + FrameHeaderSize + length);
  start_ += FrameHeaderSize + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Result::Frame;
}

std::vector<std::uint8_t> IdentifyPayload(std::string_view serial, std::string_view product) {
  std::vector<std::uint8_t> payload(serial.begin(), serial.end());
  payload.push_back(0);
  payload.insert(payload.end(), product.begin(), product.end());
  return payload;
}

bool ParseIdentifyPayload(const std::vector<std::uint8_t>& payload, std::string& serial,
                          std::string& product) {
  const auto separator = std::find(payload.begin(), payload.end(), std::uint8_t{0});
  if (separator == payload.end()) return false;
  const auto isAscii = [](std::uint8_t byte) { return byte > 0 && byte < 0x80; };
  // Zero does not count as ASCII here, so a second 0x00 in the product rejects the payload, while
  // an empty serial or product passes; "AB", 0x00, "XY" gives serial AB and product XY.
  if (!std::all_of(payload.begin(), separator, isAscii)) return false;
  if (!std::all_of(separator + 1, payload.end(), isAscii)) return false;
  const auto serialLength = static_cast<std::size_t>(separator - payload.begin());
  const std::size_t productLength = payload.size() - serialLength - 1;
  if (serialLength > MaxBusStringLength || productLength > MaxBusStringLength) return false;
  serial.assign(payload.begin(), separator);
  product.assign(separator + 1, payload.end());
  return true;
}

}  // namespace nerova
