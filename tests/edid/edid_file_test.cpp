/*
 * Checks how InterpretEdidFile sorts a file's bytes into empty, raw or text content, and how
 * EdidFileText turns bytes into text. Raw content holds the first 256 bytes, with any missing ones
 * zero. A file of exactly 256 bytes stays text unless one byte could not occur in hex text, and
 * other files starting with a non-zero byte are text up to the first zero byte. Lines are
 * rewritten into the layout EdidText writes only while they look like a saved text file's lines.
 * Reading stops at EdidFileReadLimit or at the end of the bytes.
 */
#include "edid/edid_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edid/edid_text.h"

namespace nerova {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Fills byte i with i*7+3 modulo 256, so byte 1 is 0x0A, byte 2 is 0x11 and byte 3 is 0x18; byte 0
// is then set to `first`.
EdidBlock PatternBlock(std::uint8_t first) {
  EdidBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
  block[0] = first;
  return block;
}

// Sixteen lines of sixteen values, each value followed by a space, each line by `end`.
std::string TextFile(const EdidBlock& block, const std::string& end) {
  std::string text;
  for (std::size_t i = 0; i < block.size(); ++i) {
    // There is no room for a terminator; the two characters are appended by count.
    char digits[2];
    PutHexByte(block[i], digits);
    text.append(digits, 2);
    text += ' ';
    // A line is thus 48 characters plus `end`, making 50 with CR LF.
    if (i % 16 == 15) text += end;
  }
  return text;
}

TEST(EdidFile, RawFormTakesTheFirst256Bytes) {
  const EdidBlock saved = PatternBlock(0x00);
  std::vector<std::uint8_t> file(saved.begin(), saved.end());
  EdidFileContent content = InterpretEdidFile(file);
  EXPECT_EQ(content.form, EdidFileContent::Form::Raw);
  EXPECT_EQ(content.block, saved);

  file.resize(600, 0x77);  // bytes after the 256th are ignored
  EXPECT_EQ(InterpretEdidFile(file).block, saved);

  // Three bytes starting with zero are raw; the rest of the block is filled in.
  content = InterpretEdidFile(std::vector<std::uint8_t>{0x00, 0x11, 0x22});
  EXPECT_EQ(content.form, EdidFileContent::Form::Raw);
  EXPECT_EQ(content.block[2], 0x22);
  EXPECT_EQ(content.block[3], 0x00) << "missing bytes are zero";

}

TEST(EdidFile, AnEmptyFileIsNeitherRawNorText) {
  EXPECT_EQ(InterpretEdidFile({}).form, EdidFileContent::Form::Empty);
}

TEST(EdidFile, EverySaved256ByteBlockLoadsBackRaw) {
  for (std::uint8_t first : {0x00, 0x02, 0x30, 0xFF}) {
    const EdidBlock saved = PatternBlock(first);
    const EdidFileContent content =
        InterpretEdidFile(std::vector<std::uint8_t>(saved.begin(), saved.end()));
    EXPECT_EQ(content.form, EdidFileContent::Form::Raw) << int(first);
    EXPECT_EQ(content.block, saved) << int(first);
  }
}

TEST(EdidFile, HexTextOf256BytesStillLoadsAsText) {
  // 256 characters are five full 50-character lines plus 6, so the file has the size of a raw
  // block yet is all text.
  std::string text = TextFile(PatternBlock(0x12), "\r\n").substr(0, 256);
  EdidFileContent content = InterpretEdidFile(Bytes(text));
  EXPECT_EQ(content.form, EdidFileContent::Form::Text);
  // The text comes back with LF endings and no space before them, the layout EdidText writes.
  EXPECT_EQ(content.text.substr(0, 48), "12 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C\n");
}

TEST(EdidFile, A256ByteFileIsRawOnlyWhenItHoldsAByteNoTextWould) {
  struct Case {
    const char* name;
    std::size_t at;  // where `byte` replaces a character of hex text
    std::uint8_t byte;
    EdidFileContent::Form form;
  };
  using Form = EdidFileContent::Form;
  // Printable characters and tab keep the file text. A zero byte, a control character, DEL or a
  // byte above 0x7F makes it raw.
  const Case cases[] = {
      {"comma", 2, ',', Form::Text},         {"colon", 2, ':', Form::Text},
      {"hash", 0, '#', Form::Text},          {"tilde", 100, '~', Form::Text},
      {"tab", 2, '\t', Form::Text},          {"zero byte", 100, 0x00, Form::Raw},
      {"control character", 2, 0x1B, Form::Raw}, {"delete", 255, 0x7F, Form::Raw},
      {"high byte", 50, 0xC3, Form::Raw},
  };
  const std::string text = TextFile(PatternBlock(0x12), "\r\n").substr(0, 256);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = Bytes(text);
    file[c.at] = c.byte;
    const EdidFileContent content = InterpretEdidFile(file);
    EXPECT_EQ(content.form, c.form) << c.name;
    // A raw file's 256 bytes become the block unchanged.
    if (c.form == Form::Raw) EXPECT_TRUE(std::equal(file.begin(), file.end(), content.block.begin()));
  }
}

TEST(EdidFile, OtherLengthsWithANonZeroFirstByteAreText) {
  // Not text at all, but not a saved block either: up to the first zero byte.
  const EdidFileContent content = InterpretEdidFile(std::vector<std::uint8_t>{0x02, 0x03, 0x00, 0x41});
  EXPECT_EQ(content.form, EdidFileContent::Form::Text);
  // A non-zero first byte makes even binary bytes count as text, which ends before the zero byte
  // at index 2.
  EXPECT_EQ(content.text, "\x02\x03");
}

TEST(EdidFileText, LineEndRule) {
  const EdidBlock block = PatternBlock(0x12);
  struct Case {
    const char* name;
    std::string file;
    std::string text;
  };
  // One line of 17 values, longer than an EdidText line; after it, even the 16-value line is left
  // as it is.
  const std::string lineOf17 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 \r\n";
  const std::string lineOf16 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n";
  const Case cases[] = {
      {"space and CR LF after each sixteenth value", TextFile(block, "\r\n"), EdidText(block)},
      {"space and LF after each sixteenth value", TextFile(block, "\n"), EdidText(block)},
      {"lines without the trailing space stay", "12 34\r\n56\r\n", "12 34\r\n56\r\n"},
      {"after a longer line nothing converts", lineOf17 + lineOf16, lineOf17 + lineOf16},
      {"the text ends at its first zero byte", std::string("12 34\0 56", 9), "12 34"},
  };
  for (const Case& c : cases) EXPECT_EQ(EdidFileText(Bytes(c.file)), c.text) << c.name;
}

TEST(EdidFileText, StopsAtTheReadLimitAndAtTheEndOfWhatWasRead) {
  const std::string file(3000, 'A');
  // 3000 bytes are cut to EdidFileReadLimit.
  EXPECT_EQ(EdidFileText(Bytes(file)).size(), EdidFileReadLimit);
  // A space at the 48th byte with the file ending after it, or after its CR.
  const std::string line(47, 'A');
  // A 48-byte file ending in the space where a line end would start, with or without its CR, comes
  // back unchanged. The line-end check therefore stops at the end of the bytes.
  EXPECT_EQ(EdidFileText(Bytes(line + " ")), line + " ");
  EXPECT_EQ(EdidFileText(Bytes(line + " \r")), line + " \r");
}

}  // namespace
}  // namespace nerova
