/*
 * Maps each stored character through RestoreTable. storedText must hold at least
 * workingCopy.size() characters.
 */
#include "fwupdate/image/restore_image_text.h"

#include <cstddef>

#include "fwupdate/image/text_substitution.h"

namespace nerova {

void RestoreImageText(const char* storedText, std::span<char> workingCopy) {
  for (std::size_t i = 0; i < workingCopy.size(); ++i) {
    workingCopy[i] = RestoreTable[static_cast<unsigned char>(storedText[i])];
  }
}

}  // namespace nerova
