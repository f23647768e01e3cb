/*
 * Checks ParseEdidInput, which takes a file's bytes either as raw binary or as hex text in several
 * layouts, and SlotBlock, which fits a parsed EDID into a fixed slot. SampleEdid and Hex build
 * each binary and its text forms from the same bytes, so every successful case compares the parse
 * against the bytes it started from. A failed parse reports a line, a column and a message through
 * EdidInputError, and the tests pin down that position for each kind of fault.
 */
#include "edid/edid_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nerova {
namespace {

using ::testing::HasSubstr;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// `size` bytes that start like an EDID and then run through every value.
std::vector<std::uint8_t> SampleEdid(std::size_t size) {
  std::vector<std::uint8_t> edid(size);
  // 37 is odd, so i*37+11 modulo 256 takes each byte value once over 256 bytes. The 8-byte EDID
  // header then overwrites the start.
  for (std::size_t i = 0; i < size; ++i) edid[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  return edid;
}

// The bytes as hex: `perLine` values to a line, `separator` between values, each
// line opened by `indent` and ended by `end`, `blockGap` after every 128 bytes.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t perLine,
                const std::string& separator, const std::string& indent, const std::string& end,
                bool upper, const std::string& blockGap = "") {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char digits[3];
    // Three characters: the two digits and the terminator snprintf writes.
    std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", bytes[i]);
    if (i % perLine == 0) text += indent;
    text += digits;
    // The last byte also ends a line, so every layout closes with `end`.
    const bool lineEnds = i % perLine == perLine - 1 || i + 1 == bytes.size();
    text += lineEnds ? end : separator;
    // The gap goes between 128-byte blocks, never after the last byte; "\n" gives the blank line
    // between blocks of an edid-decode dump.
    if (i % 128 == 127 && i + 1 < bytes.size()) text += blockGap;
  }
  return text;
}

TEST(EdidInput, ReadsEveryForm) {
  const std::vector<std::uint8_t> edid = SampleEdid(256);
  const std::vector<std::uint8_t> base(edid.begin(), edid.begin() + 128);
  // No header at all, yet 256 bytes still read as raw.
  std::vector<std::uint8_t> erased(256, 0xFF);  // a slot never written, saved raw
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> expected;
  };
  // Raw files of 128, 256 and 512 bytes come back as they are, and every text layout must give the
  // bytes it was made from. Taking 767 of the 768 characters drops the last line feed.
  const std::vector<Case> cases = {
      {"raw 256", edid, edid},
      {"raw 128", base, base},
      {"raw 512", SampleEdid(512), SampleEdid(512)},
      {"raw, no header", erased, erased},
      {"editor text", Bytes(Hex(edid, 16, " ", "", "\n", true)), edid},
      {"editor text, CR LF", Bytes(Hex(edid, 16, " ", "", "\r\n", true)), edid},
      {"editor text, lower case, no last line end",
       Bytes(Hex(edid, 16, " ", "", "\n", false).substr(0, 767)), edid},
      {"edid-decode hex dump",
       Bytes("edid-decode (hex):\n\n" + Hex(edid, 16, " ", "", "\n", false, "\n") +
             "\n----------------\n\nBlock 0, Base EDID:\n  EDID Structure Version & "
             "Revision: 1.3\n"),
       edid},
      {"xrandr --verbose lines", Bytes("\tEDID: \n" + Hex(edid, 16, "", "\t\t", "\n", false)),
       edid},
      {"continuous string", Bytes(Hex(edid, 256, "", "", "\n", false)), edid},
      {"continuous string, 128 bytes, CR LF", Bytes(Hex(base, 128, "", "", "\r\n", true)), base},
  };
  for (const Case& c : cases) {
    EdidInputError error;
    const auto read = ParseEdidInput(c.file, error);
    // A failure prints where the parser stopped.
    ASSERT_TRUE(read) << c.name << ": " << error.line << ':' << error.column << ' '
                      << error.message;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(EdidInput, NamesTheLineAndColumnOfWhatItCannotRead) {
  // One line of 16 values is 48 characters with its line feed, which sits at column 48, where "too
  // few" is reported.
  const std::string values16 = Hex(SampleEdid(16), 16, " ", "", "\n", true);
  // 100 bytes is not a size any raw case above reads, so the bytes are taken as text and the first
  // byte, 0x00, fails.
  std::vector<std::uint8_t> shortBinary = SampleEdid(100);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::size_t line;
    std::size_t column;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"not a digit", Bytes("00 FF G0\n"), 1, 7, "'G' is not a hex digit"},
      {"one digit", Bytes("00 11\n22 3 44\n"), 2, 4, "a value needs two hex digits"},
      {"CR LF lines", Bytes("00 11\r\n22 zz\r\n"), 2, 4, "'z' is not a hex digit"},
      {"three digits", Bytes("001 22\n"), 1, 3, "a value needs two hex digits"},
      {"too few", Bytes(values16), 1, 48, "ends after 16 bytes"},
      {"too many", Bytes(Hex(SampleEdid(513), 16, " ", "", "\n", true)), 33, 1,
       "more than 512 bytes"},
      {"binary of another size", shortBinary, 1, 1, "byte 0x00 is not hex text"},
      {"empty", {}, 1, 1, "empty"},
      {"other xrandr lines", Bytes("Screen 0: minimum 8 x 8\n"), 1, 1, "'S' is not"},
      {"title after the values", Bytes(values16 + "EDID:\n"), 2, 3, "'I' is not"},
      {"0x prefix", Bytes("0x00 0xFF\n"), 1, 2, "'x' is not"},
  };
  for (const Case& c : cases) {
    EdidInputError error;
    EXPECT_FALSE(ParseEdidInput(c.file, error)) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_EQ(error.column, c.column) << c.name;
    EXPECT_THAT(error.message, HasSubstr(c.message)) << c.name;
  }
}

TEST(EdidInput, SlotBlockPadsA128ByteEdidAndRefusesLongerOnes) {
  const std::vector<std::uint8_t> base = SampleEdid(128);
  std::string reason;
  const auto padded = SlotBlock(base, reason);
  ASSERT_TRUE(padded);
  EXPECT_TRUE(std::equal(base.begin(), base.end(), padded->begin()));
  // Bytes after the 128 given are zero.
  EXPECT_TRUE(std::all_of(padded->begin() + 128, padded->end(), [](auto b) { return b == 0; }));

  const std::vector<std::uint8_t> full = SampleEdid(256);
  const auto same = SlotBlock(full, reason);
  ASSERT_TRUE(same);
  EXPECT_TRUE(std::equal(full.begin(), full.end(), same->begin()));

  // 384 bytes are refused, and the reason names the size.
  EXPECT_FALSE(SlotBlock(SampleEdid(384), reason));
  EXPECT_THAT(reason, HasSubstr("384"));
}

}  // namespace
}  // namespace nerova
