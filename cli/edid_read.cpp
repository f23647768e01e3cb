/*
 * Reads one slot from the accessory, then either prints it on standard output or saves it to
 * `output`, in hex or raw form.
 */
#include <iostream>

#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"
#include "edid/edid_text.h"

namespace nerova {

int ReadEdidJob(const EdidSlot& slot, const std::string& output,
                std::optional<EdidFileFormat> format) {
  constexpr std::string_view Command = "nerova edid read";
  EdidBlock block{};
  if (!EdidDevice(Command).Read(slot, block)) return ExitFailure;

  const bool toFile = !output.empty();
  // An explicit format always wins; otherwise a file gets raw bytes and the terminal gets hex. For
  // example, no format with output "a.bin" gives Raw.
  const bool hex =
      format.value_or(toFile ? EdidFileFormat::Raw : EdidFileFormat::Hex) == EdidFileFormat::Hex;
  const std::string text = hex ? EdidText(block) : std::string(AsText(block));
  if (!toFile) {
    std::cout << text << std::flush;
    return ExitSuccess;
  }
  std::string reason;
  if (!SaveFile(output, text, reason)) {
    std::cerr << Command << ": " << reason << std::endl;
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace nerova
