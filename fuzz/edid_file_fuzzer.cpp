// An EDID file of any bytes and any length, loaded as edidutil loads it: its form
// is told from the bytes, and a text file's editor text goes to the hex parser.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "edid/edid_file.h"
#include "edid/edid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  const std::span<const std::uint8_t> bytes(data, size);
  const EdidFileContent content = InterpretEdidFile(bytes);

  if (content.form == EdidFileContent::Form::Raw) {
    // The first 256 bytes as they are, missing ones 0x00.
    const std::size_t length = std::min(size, EdidBlockSize);
    if (!std::equal(bytes.begin(), bytes.begin() + length, content.block.begin())) std::abort();
    if (!std::all_of(content.block.begin() + length, content.block.end(),
                     [](std::uint8_t b) { return b == 0; })) {
      std::abort();
    }
    return 0;
  }

  // The editor text stops at the first zero byte and never grows past what was read.
  if (content.text.find('\0') != std::string::npos) std::abort();
  if (content.text.size() > std::min(size, EdidFileReadLimit)) std::abort();

  // The editor shows the text and parses it upper-cased.
  std::string shown = content.text;
  std::transform(shown.begin(), shown.end(), shown.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  EdidBlock block;
  ParseEdidText(shown, block);
  return 0;
}
