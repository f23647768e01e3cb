/*
 * Converts between a 256-byte EdidBlock and its editor text. EdidText writes each value's digits
 * into a string laid out in advance. ParseEdidText steps through the text three characters at a
 * time, a value and its separator, and decodes each group with ParseHexGroup.
 */
#include "edid/edid_text.h"

namespace nerova {
namespace {

bool IsSeparator(char c) { return c == '\0' || c == ' ' || c == '\n'; }

unsigned DigitValue(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  // Lower-case letters are not mapped: 'a' gives 0x61 - 0x37 = 42. Callers must upper-case the
  // text first.
  return code > 0x39 ? code - 0x37 : code - 0x30;
}

}  // namespace

void PutHexByte(std::uint8_t byte, char* twoChars) {
  constexpr char Digits[] = "0123456789ABCDEF";
  twoChars[0] = Digits[byte >> 4];
  twoChars[1] = Digits[byte & 0x0F];
}

std::string EdidText(const EdidBlock& block) {
  // Starting from spaces leaves every separator in place. Value i fills positions 3i and 3i + 1,
  // and 3i + 2 becomes '\n' for i = 15, 31 and so on.
  std::string text(EdidTextLength, ' ');
  for (std::size_t i = 0; i < block.size(); ++i) {
    PutHexByte(block[i], &text[3 * i]);
    if (i % EdidValuesPerLine == EdidValuesPerLine - 1) text[3 * i + 2] = '\n';
  }
  return text;
}

int ParseHexGroup(const char* group, std::uint8_t& value) {
  if (!IsSeparator(group[2])) return 1;
  value = static_cast<std::uint8_t>(16 * DigitValue(group[0]) + DigitValue(group[1]));
  return 0;
}

int ParseEdidText(std::string_view text, EdidBlock& block) {
  // The text is cut at its first '\0' first and only then clipped to the limit.
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, EdidTextParseLimit);
  block.fill(0x00);

  int count = 0;
  for (std::size_t position = 0; position < text.size(); position += 3) {
    const std::size_t left = text.size() - position;
    if (left < 2) {
      if (IsSeparator(text[position])) break;
      return -1;
    }
    // A final group of exactly two characters gets '\0' as its separator, so a text ending right
    // after its last digit still parses.
    const char group[3] = {text[position], text[position + 1], left > 2 ? text[position + 2] : '\0'};
    std::uint8_t value = 0;
    if (ParseHexGroup(group, value) != 0) return -1;
    // count keeps rising past 256, so the caller learns how many values the text held.
    if (static_cast<std::size_t>(count) < block.size()) block[count] = value;
    ++count;
  }
  return count;
}

}  // namespace nerova
