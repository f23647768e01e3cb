/*
 * Tests the bus frame format: a one-byte type followed by a four-byte big-endian payload length,
 * then the payload. A FrameParser takes bytes in any split and accepts only the type bytes in the
 * string it is built with; the payload limit holds both when writing and when parsing, and the
 * identify payload is checked on its own.
 */
#include "usb/bus_frame.h"

#include <gtest/gtest.h>

namespace nerova {
namespace {

std::vector<std::uint8_t> Header(std::uint8_t type, std::uint32_t length) {
  // Builds a bare frame header, most significant length byte first.
  return {type, static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

TEST(BusFrame, FramesSurviveArrivingOneByteAtATime) {
  std::vector<std::uint8_t> stream;
  const std::uint8_t payload[] = {0x01, 0x02, 0x03};
  ASSERT_TRUE(AppendFrame(stream, frame::Write, payload, 3));
  ASSERT_TRUE(AppendFrame(stream, frame::Flush, nullptr, 0));
  // The written header must match Header, so frame::Write goes out as W with length 3.
  EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 5), Header('W', 3));

  FrameParser parser("IOWF");
  std::vector<Frame> frames;
  // Feeding one byte at a time and draining after each shows that Next gives a frame only once all
  // its bytes have arrived.
  for (const std::uint8_t byte : stream) {
    parser.Feed(&byte, 1);
    Frame frame;
    while (parser.Next(frame) == FrameParser::Result::Frame) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, frame::Write);
  EXPECT_EQ(frames[0].payload, std::vector<std::uint8_t>(payload, payload + 3));
  EXPECT_EQ(frames[1].type, frame::Flush);
  EXPECT_TRUE(frames[1].payload.empty());
}

TEST(BusFrame, PayloadLimitAndTypesAreEnforced) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    FrameParser::Result expected;
  } cases[] = {
      {"length at the limit waits for its payload", Header('R', 65536),
       FrameParser::Result::NeedMore},
      {"length over the limit", Header('R', 65537), FrameParser::Result::Error},
      {"largest length", Header('R', 0xFFFFFFFF), FrameParser::Result::Error},
      {"unknown type", Header('Z', 0), FrameParser::Result::Error},
      {"type of the other direction", Header('W', 0), FrameParser::Result::Error},
      {"type alone is judged at once", {'?'}, FrameParser::Result::Error},
  };
  for (const auto& c : cases) {
    FrameParser parser("iowfR");
    parser.Feed(c.bytes.data(), c.bytes.size());
    Frame frame;
    EXPECT_EQ(parser.Next(frame), c.expected) << c.name;
  }

  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> largest(MaxFramePayload, 0);
  // The writer accepts exactly MaxFramePayload bytes and refuses one more.
  EXPECT_TRUE(AppendFrame(out, 'R', largest.data(), largest.size()));
  EXPECT_FALSE(AppendFrame(out, 'R', largest.data(), largest.size() + 1));
}

TEST(BusFrame, IdentifyPayloadIsTwoAsciiStringsOfAtMost255Bytes) {
  std::string serial;
  std::string product;
  // A payload built by IdentifyPayload parses back to the same two strings.
  ASSERT_TRUE(ParseIdentifyPayload(IdentifyPayload("ar5w2~", "Nerova"), serial, product));
  EXPECT_EQ(serial, "ar5w2~");
  EXPECT_EQ(product, "Nerova");

  // 255 bytes is the most each string may hold; 256 is refused.
  const std::string longest(255, 's');
  const struct {
    const char* name;
    std::vector<std::uint8_t> payload;
    bool accepted;
  } cases[] = {
      {"empty strings", {0}, true},
      {"longest strings", IdentifyPayload(longest, longest), true},
      {"serial too long", IdentifyPayload(longest + "s", "p"), false},
      {"product too long", IdentifyPayload("s", longest + "p"), false},
      {"no separator", {'2', '0', '1', '1'}, false},
      {"two separators", {'a', 0, 'b', 0}, false},
      {"not ASCII", {'a', 0xC3, 0xA9, 0, 'b'}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIdentifyPayload(c.payload, serial, product), c.accepted) << c.name;
  }
}

}  // namespace
}  // namespace nerova
