/*
 * Checks EdidText, which writes a 256-byte block as sixteen lines of sixteen upper-case hex
 * values, and ParseHexGroup and ParseEdidText, which read such text back. ParseEdidText returns
 * the number of values it read, or -1 on a format error. The tests expect it to fill the block
 * from the start, zero every byte after the last value, keep only the first 256 values and look at
 * no more than 1023 characters. CountingBlock and Values give matching block and text.
 */
#include "edid/edid_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nerova {
namespace {

EdidBlock CountingBlock() {
  EdidBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  return block;
}

// n values "00 01 02 ..." wrapping at 0xFF, separated by spaces.
std::string Values(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    char digits[2];
    PutHexByte(static_cast<std::uint8_t>(i), digits);
    text.append(digits, 2);
    text += ' ';
  }
  return text;
}

TEST(EdidText, IsSixteenLinesOfSixteenUpperCaseValues) {
  EdidBlock block = CountingBlock();
  block[0] = 0xAB;
  const std::string text = EdidText(block);
  // Each line is 16 two-digit values, 15 spaces and a line feed: 48 characters.
  ASSERT_EQ(text.size(), EdidTextLength);
  EXPECT_EQ(text.substr(0, 48), "AB 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n");
  // Offset 720 is 15 * 48, the start of the last line.
  EXPECT_EQ(text.substr(720), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\n");
  for (std::size_t line = 0; line < 16; ++line) EXPECT_EQ(text[48 * line + 47], '\n') << line;
}

TEST(EdidText, ParsesBackToTheSameBlock) {
  const EdidBlock block = CountingBlock();
  EdidBlock parsed{};
  // The count is the number of values read: 256.
  EXPECT_EQ(ParseEdidText(EdidText(block), parsed), 256);
  EXPECT_EQ(parsed, block);
}

TEST(ParseHexGroup, TakesTwoDigitsAndASeparator) {
  struct Case {
    const char* group;
    int result;
    std::uint8_t value;
  };
  // A result of 0 means a group was read: two characters, then a space, a line feed or the end of
  // the text. A tab, a CR or a third digit gives 1.
  const Case cases[] = {
      {"0A ", 0, 0x0A},  {"FF\n", 0, 0xFF}, {"7F", 0, 0x7F},   // '\0' ends the text
      {"0G ", 0, 0x10},  {"ZZ ", 0, 0x53},                     // no test beyond the rule
      {"0A\t", 1, 0},    {"0A\r", 1, 0},    {"0AB", 1, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t value = 0;
    EXPECT_EQ(ParseHexGroup(c.group, value), c.result) << c.group;
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.group;
    }
  }
}

TEST(ParseEdidText, CountsValuesOrReportsAFormatError) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    std::vector<std::uint8_t> first;
  };
  const Case cases[] = {
      {"upper-case digits", "0A FF 10", 3, {0x0A, 0xFF, 0x10}},
      {"letters beyond F", "0G", 1, {0x10}},
      {"line feeds between lines", "01 02\n03 04\n", 4, {1, 2, 3, 4}},
      {"last line without line feed", "01 02\n03 04", 4, {1, 2, 3, 4}},
      {"trailing space", "01 02 ", 2, {1, 2}},
      {"empty text", "", 0, {}},
      {"blank line at the end", "01 02\n\n", 2, {1, 2}},
      {"two spaces", "01  02", -1, {}},
      {"single digits", "1 2 3", -1, {}},
      {"three digits", "001 02", -1, {}},
      {"tab", "01\t02", -1, {}},
      {"carriage return and line feed", "01 02\r\n03", -1, {}},
      {"single digit at the end", "01 02 3", -1, {}},
      {"text ends at a zero character", std::string("01 02\0ZZZZ", 10), 2, {1, 2}},
  };
  for (const Case& c : cases) {
    EdidBlock block;
    // The block is filled with 0xAA first, so any zero after the last value was written by the
    // parser.
    block.fill(0xAA);
    EXPECT_EQ(ParseEdidText(c.text, block), c.count) << c.name;
    // After an error, the block's content is not checked.
    if (c.count < 0) continue;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(block[i], c.first[i]) << c.name;
    }
    for (std::size_t i = c.first.size(); i < block.size(); ++i) {
      ASSERT_EQ(block[i], 0x00) << c.name << ": the bytes after the last value are zero";
    }
  }
}

TEST(ParseEdidText, KeepsTheFirst256OfMoreValues) {
  EdidBlock block{};
  // All 300 values are counted but only the first 256 kept; since the values wrap at 0xFF, those
  // equal CountingBlock.
  EXPECT_EQ(ParseEdidText(Values(300), block), 300);
  EXPECT_EQ(block, CountingBlock());
}

TEST(ParseEdidText, ReadsNoMoreThan1023Characters) {
  EdidBlock block{};
  const std::string long_text = Values(400);  // 1200 characters
  EXPECT_EQ(ParseEdidText(long_text, block), EdidTextMaxValues);
  EXPECT_EQ(block, CountingBlock());

  // A fault beyond the 1023rd character is never looked at; one before it is.
  std::string faultAfter = Values(341) + "ZZZ ZZZ";
  // Values(341) is 1023 characters, so the Z's start at character 1024 and are never read.
  EXPECT_EQ(ParseEdidText(faultAfter, block), EdidTextMaxValues);
  std::string faultBefore = Values(340) + "ZZZ ";
  // Values(340) is 1020 characters, so "ZZZ" sits at 1021 to 1023, inside the limit, and gives -1.
  EXPECT_EQ(ParseEdidText(faultBefore, block), -1);
}

}  // namespace
}  // namespace nerova
