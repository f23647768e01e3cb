/*
 * Sorts the bytes read from an EDID file into empty, raw or text form. InterpretEdidFile clips
 * them to EdidFileReadLimit and takes the raw path on a leading zero byte, or on exactly 256 bytes
 * holding a binary byte. Any other input goes to EdidFileText, which rebuilds the editor's lines.
 */
#include "edid/edid_file.h"

#include <algorithm>

namespace nerova {
namespace {

// A line of sixteen values, each followed by a space.
constexpr std::size_t LineEndCount = 48;

bool IsBinaryByte(std::uint8_t byte) {
  const bool control = byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n';
  return control || byte >= 0x7F;
}

}  // namespace

bool HoldsBinaryByte(std::span<const std::uint8_t> bytes) {
  return std::any_of(bytes.begin(), bytes.end(), IsBinaryByte);
}

std::string EdidFileText(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), EdidFileReadLimit));
  // Past the end, `at` gives 0, so the loop stops at the end of the data just as at a zero byte,
  // and the look-ahead at i + 1 and i + 2 never reads out of range.
  auto at = [&](std::size_t i) -> std::uint8_t { return i < bytes.size() ? bytes[i] : 0; };

  std::string text;
  std::size_t count = 0;
  std::size_t i = 0;
  while (at(i) != 0) {
    ++count;
    // Sixteen values of "00 " bring count to 48 on the last space. A following "\r\n" or "\n" then
    // becomes one '\n' and counting restarts for the next line.
    if (count == LineEndCount && at(i) == ' ') {
      if (at(i + 1) == '\r' && at(i + 2) == '\n') {
        text += '\n';
        count = 0;
        i += 3;
        continue;
      }
      if (at(i + 1) == '\n') {
        text += '\n';
        count = 0;
        i += 2;
        continue;
      }
    }
    text += static_cast<char>(at(i));
    ++i;
  }
  return text;
}

EdidFileContent InterpretEdidFile(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), EdidFileReadLimit));
  EdidFileContent content{EdidFileContent::Form::Empty, {}, {}};
  if (bytes.empty()) return content;
  content.form = EdidFileContent::Form::Raw;
  // A 256-byte file of only text bytes that starts with '0' is read as text.
  const bool raw = bytes[0] == 0x00 || (bytes.size() == EdidBlockSize && HoldsBinaryByte(bytes));
  if (raw) {
    const std::size_t length = std::min(bytes.size(), EdidBlockSize);
    std::copy_n(bytes.begin(), length, content.block.begin());
    return content;
  }
  content.form = EdidFileContent::Form::Text;
  content.text = EdidFileText(bytes);
  return content;
}

}  // namespace nerova
