/*
 * Turns an EDID file into its bytes, taking either raw bytes or several hex text layouts.
 * ParseEdidInput decides raw from size and content and otherwise hands the text to a
 * HexTextReader. The reader walks the text line by line, skips titles and blank lines, and gathers
 * two-digit values into its byte vector. On the first problem it writes the line, column and
 * message into the caller's EdidInputError. SlotBlock then fits a 128- or 256-byte result into the
 * 256-byte EdidBlock.
 */
#include "edid/edid_input.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace nerova {
namespace {

constexpr std::size_t LargestEdid = 4 * EdidHalfSize;
constexpr char SizesText[] = "128, 256, 384 or 512 bytes";

// A positive multiple of EdidHalfSize no larger than LargestEdid.
bool IsEdidSize(std::size_t size) {
  return size > 0 && size <= LargestEdid && size % EdidHalfSize == 0;
}

bool IsTextByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\r' || byte == '\n';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Here find_last_not_of cannot return npos, because a non-blank character was found above.
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A character hex text cannot hold, as a message.
std::string Unexpected(char c) {
  // Taken as unsigned so that a byte of 0x80 or above is tested and printed as 0x80 to 0xFF, not
  // as a negative char.
  const auto byte = static_cast<unsigned char>(c);
  char text[96];
  if (IsTextByte(byte)) {
    std::snprintf(text, sizeof text, "'%c' is not a hex digit", c);
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02X is not hex text (a raw EDID has %s)", byte,
                  SizesText);
  }
  return text;
}

// Reads hex text line by line, keeping where it is for the errors.
class HexTextReader {
 public:
  HexTextReader(std::string_view text, EdidInputError& error) : text_(text), error_(error) {}

  std::optional<std::vector<std::uint8_t>> Read() {
    std::size_t lineNumber = 0;
    std::size_t lastLine = 1;
    std::size_t lastColumn = 1;
    // The `<=` lets a last line without a line feed be read. A text ending in '\n' gets one more,
    // empty line, which the blank check passes over.
    for (std::size_t start = 0; start <= text_.size();) {
      const std::size_t end = std::min(text_.find('\n', start), text_.size());
      std::string_view line = text_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber;
      start = end + 1;
      const std::string_view content = Trimmed(line);
      if (content.empty()) continue;
      // The titles are skipped only before the first value; later they fail as hex.
      if (bytes_.empty() && (content == "EDID:" || content == "edid-decode (hex):")) continue;
      // edid-decode's report follows its hex dump after a line of dashes.
      if (!bytes_.empty() && content.find_first_not_of('-') == std::string_view::npos) break;
      if (!ReadLine(line, lineNumber)) return std::nullopt;
      lastLine = lineNumber;
      // The column one past the line's end, so a too-short text is reported just after its last
      // value.
      lastColumn = line.size() + 1;
    }
    // For example, 200 values fail here, and so do 129, although both were read without a format
    // error.
    if (!IsEdidSize(bytes_.size())) {
      return Fail(lastLine, lastColumn,
                  "the text ends after " + std::to_string(bytes_.size()) + " bytes: an EDID has " +
                      SizesText);
    }
    return std::move(bytes_);
  }

 private:
  // Values of two digits each, separated by blanks or not at all.
  bool ReadLine(std::string_view line, std::size_t lineNumber) {
    int high = -1;
    std::size_t highColumn = 0;
    // The `<=` treats the line's end as a blank, so a lone digit there is caught. Values may
    // touch: "0A1B" gives 0x0A and 0x1B. "0A 1" fails at the column of '1', and a value never
    // spans two lines.
    for (std::size_t i = 0; i <= line.size(); ++i) {
      const std::size_t column = i + 1;
      const bool ends = i == line.size() || IsBlank(line[i]);
      if (ends) {
        if (high >= 0) {
          Fail(lineNumber, highColumn, "a value needs two hex digits");
          return false;
        }
        continue;
      }
      const int digit = HexDigit(line[i]);
      if (digit < 0) {
        Fail(lineNumber, column, Unexpected(line[i]));
        return false;
      }
      if (high < 0) {
        high = digit;
        highColumn = column;
        continue;
      }
      // Tested before the push, so the vector never exceeds LargestEdid bytes. The error points at
      // the first digit of the extra value.
      if (bytes_.size() == LargestEdid) {
        Fail(lineNumber, highColumn, std::string("more than 512 bytes: an EDID has ") + SizesText);
        return false;
      }
      bytes_.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
    return true;
  }

  // Returns nullopt so that Read can return it directly; ReadLine only uses the recorded error.
  std::nullopt_t Fail(std::size_t line, std::size_t column, std::string message) {
    error_ = {line, column, std::move(message)};
    return std::nullopt;
  }

  std::string_view text_;
  EdidInputError& error_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseEdidInput(std::span<const std::uint8_t> file,
                                                        EdidInputError& error) {
  // Size comes first, so file[0] is never read on an empty file. A file of one of the four sizes
  // holding only text bytes and not starting with 0x00 is read as hex text.
  const bool raw = IsEdidSize(file.size()) &&
                   (file[0] == 0x00 || !std::all_of(file.begin(), file.end(), IsTextByte));
  if (raw) return std::vector<std::uint8_t>(file.begin(), file.end());
  if (file.empty()) {
    error = {1, 1, "the file is empty"};
    return std::nullopt;
  }
  // The view points into `file` without a copy; `file` lives for the whole Read call.
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  return HexTextReader(text, error).Read();
}

std::optional<EdidBlock> SlotBlock(std::span<const std::uint8_t> edid, std::string& reason) {
  if (edid.size() > EdidBlockSize) {
    reason = "a slot holds 256 bytes; this EDID has " + std::to_string(edid.size());
    return std::nullopt;
  }
  // Zero-initialised, so a 128-byte EDID fills the first half and leaves the rest 0x00.
  EdidBlock block{};
  std::copy(edid.begin(), edid.end(), block.begin());
  return block;
}

}  // namespace nerova
