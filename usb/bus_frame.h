#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nerova {

// Frames of the virtual bus: a type byte, the payload length as an unsigned 32-bit
// big-endian number, then the payload.
namespace frame {
inline constexpr std::uint8_t Identify = 'I';
inline constexpr std::uint8_t IdentifyReply = 'i';
inline constexpr std::uint8_t Open = 'O';
inline constexpr std::uint8_t OpenReply = 'o';
inline constexpr std::uint8_t Write = 'W';
inline constexpr std::uint8_t WriteReply = 'w';
inline constexpr std::uint8_t Flush = 'F';
inline constexpr std::uint8_t FlushReply = 'f';
inline constexpr std::uint8_t Received = 'R';
}  // namespace frame

inline constexpr std::size_t FrameHeaderSize = 5;
inline constexpr std::uint32_t MaxFramePayload = 65536;
// Serial and product strings of the identify reply.
inline constexpr std::size_t MaxBusStringLength = 255;

struct Frame {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
};

// Appends one frame to `out`; false (and nothing appended) when the payload is too long.
bool AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::uint8_t* payload,
                 std::size_t length);

// Splits a byte stream into frames of the types a side accepts.
class FrameParser {
 public:
  enum class Result { Frame, NeedMore, Error };

  // `acceptedTypes` lists the frame types this side may receive.
  explicit FrameParser(std::string_view acceptedTypes) : accepted_(acceptedTypes) {}

  void Feed(const std::uint8_t* data, std::size_t length);
  // Takes the next complete frame. Error for an unknown type or a length over the
  // limit; the stream is useless after an error.
  Result Next(Frame& out);

 private:
  std::string_view accepted_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
};

// The identify reply's payload: serial, 0x00, product.
std::vector<std::uint8_t> IdentifyPayload(std::string_view serial, std::string_view product);
// False unless the payload is two ASCII strings of at most 255 bytes around one 0x00.
bool ParseIdentifyPayload(const std::vector<std::uint8_t>& payload, std::string& serial,
                          std::string& product);

}  // namespace nerova
