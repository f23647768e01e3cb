#pragma once

#include <string>
#include <string_view>

namespace nerova {

// What the build step makes of an edition's plain Intel HEX file: the C++ source that
// defines its CarriedImage, or, when the updaters would refuse the image, why.
struct StoredImageSource {
  std::string source;   // empty when refused
  std::string refusal;  // empty when made
};

// CR LF line ends of `plain` become LF; N is then its length. The image is read as
// LoadFirmwareImage reads it and refused for what that refuses but the device match.
// Trailing characters, plain like the file's own, are stored after the N characters
// and are never restored or parsed.
StoredImageSource MakeStoredImageSource(std::string_view plain, std::string_view trailing,
                                        std::string_view variable);

}  // namespace nerova
