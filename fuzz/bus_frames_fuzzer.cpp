// What a device program sends the host on the virtual bus, as the host's frame
// parser splits it: the frames must not depend on how the stream arrives in pieces,
// and an identify answer that parses is exactly the payload it would be made from.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "usb/bus_frame.h"

namespace {

using nerova::Frame;
using nerova::FrameParser;

// The host accepts every frame type a device sends.
constexpr std::string_view DeviceFrames = "iowfR";

struct Parsed {
  std::vector<Frame> frames;
  bool error = false;
};

// Takes every complete frame; false once the stream is broken.
bool TakeFrames(FrameParser& parser, Parsed& parsed) {
  for (;;) {
    Frame frame;
    switch (parser.Next(frame)) {
      case FrameParser::Result::Frame:
        parsed.frames.push_back(std::move(frame));
        break;
      case FrameParser::Result::NeedMore:
        return true;
      case FrameParser::Result::Error:
        parsed.error = true;
        return false;
    }
  }
}

bool Same(const Parsed& a, const Parsed& b) {
  if (a.error != b.error || a.frames.size() != b.frames.size()) return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    if (a.frames[i].type != b.frames[i].type || a.frames[i].payload != b.frames[i].payload) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::size_t piece = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::vector<std::uint8_t> stream = provider.ConsumeRemainingBytes<std::uint8_t>();

  FrameParser whole(DeviceFrames);
  Parsed atOnce;
  whole.Feed(stream.data(), stream.size());
  TakeFrames(whole, atOnce);

  FrameParser split(DeviceFrames);
  Parsed inPieces;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    split.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    if (!TakeFrames(split, inPieces)) break;
  }
  if (!Same(atOnce, inPieces)) std::abort();

  for (const Frame& frame : atOnce.frames) {
    std::string serial, product;
    if (frame.type != nerova::frame::IdentifyReply ||
        !nerova::ParseIdentifyPayload(frame.payload, serial, product)) {
      continue;
    }
    if (nerova::IdentifyPayload(serial, product) != frame.payload) std::abort();
  }
  return 0;
}
