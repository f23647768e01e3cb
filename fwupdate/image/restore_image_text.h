#pragma once

#include <span>

namespace nerova {

// Restores the first workingCopy.size() (N) characters of the stored text into the
// working copy: each alphabet character becomes its plain character, any other
// character NUL. The stored text is left as it is.
void RestoreImageText(const char* storedText, std::span<char> workingCopy);

}  // namespace nerova
